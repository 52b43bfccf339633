// The statistics report prints counts that int cannot hold (a map's blocks may cover an image many
// times over) whole, with their share of the image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/engine_options.h"
#include "common/messages.h"
#include "common/pass_statistics.h"
#include "common/reports.h"

namespace {

using testing::HasSubstr;

TEST(StatisticsReport, CountsBeyond32BitsArePrintedWhole)
{
    EngineOptions options;
    options.detectionCount = 2;
    PassStatistics statistics;
    statistics.pass(1) = {3000000000, 4294967296, 2147483648, 6000000000, 9000000000};

    setMessageVerbosity(kReportMessages);
    testing::internal::CaptureStdout();
    printStatistics(options, statistics, 1000000000);
    std::fflush(stdout);
    const std::string report = testing::internal::GetCapturedStdout();
    setMessageVerbosity(3);

    EXPECT_THAT(report, HasSubstr("\t3000000000 (300.00%) hot pixels found"));
    EXPECT_THAT(report, HasSubstr("\t4294967296 (429.50%) potentially hot pixels rejected using second detection"));
    EXPECT_THAT(report, HasSubstr("\t2147483648 (214.75%) very hot pixels found"));
    EXPECT_THAT(report, HasSubstr("\t6000000000 (600.00%) hot/very hot pixels replaced"));
    EXPECT_THAT(report, HasSubstr("\t9000000000 (900.00%) halo pixels replaced"));
}

}  // namespace
