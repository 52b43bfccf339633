/*
 * Gathers the engine's output into whole lines and, for each finished line that reads as a
 * progress line, keeps its percentage, capped at 100; text after the last newline waits in
 * m_partialLine for the next piece.
 */
#include "settings/engine_progress.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<int> cEngineProgress::take(const QString& piece)
{
    static const QRegularExpression progressLine(QStringLiteral("^\\s*(\\d{1,3}) percent complete\\s*$"));
    m_partialLine += piece;
    std::optional<int> percent;
    qsizetype lineEnd;
    // A piece may finish several lines; the last matching one wins, so "10 percent complete\n20
    // percent complete\n" gives 20.
    while ((lineEnd = m_partialLine.indexOf(QLatin1Char('\n'))) >= 0) {
        const QRegularExpressionMatch match = progressLine.match(m_partialLine.left(lineEnd));
        if (match.hasMatch())
            percent = std::min(match.captured(1).toInt(), 100);
        m_partialLine.remove(0, lineEnd + 1);
    }
    return percent;
}
