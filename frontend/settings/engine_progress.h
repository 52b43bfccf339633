#pragma once

#include <QString>

#include <optional>

// Follows the engine's output as it arrives in pieces and picks out its progress lines
// ("37 percent complete"), which may be split across pieces.
class cEngineProgress {
public:
    // Forgets a partial line; for the start of a run.
    void reset() { m_partialLine.clear(); }

    // Takes the next piece of output. Returns the percentage of the last progress line that the
    // piece completes, or nothing when it completes none.
    std::optional<int> take(const QString& piece);

private:
    QString m_partialLine;
};
