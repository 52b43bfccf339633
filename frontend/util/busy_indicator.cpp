/*
 * Holds one installed function file-wide; each guard calls it with true when built and false when
 * destroyed, and does nothing while none is installed.
 */
#include "util/busy_indicator.h"

namespace {

cBusyIndicator::ShowBusy installedShow = nullptr;

}  // namespace

cBusyIndicator::cBusyIndicator()
{
    if (installedShow)
        installedShow(true);
}

cBusyIndicator::~cBusyIndicator()
{
    if (installedShow)
        installedShow(false);
}

cBusyIndicator::ShowBusy cBusyIndicator::install(ShowBusy show)
{
    const ShowBusy previous = installedShow;
    installedShow = show;
    return previous;
}
