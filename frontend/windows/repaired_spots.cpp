/*
 * Finds where a repair changed a picture. Both pictures are turned into 32-bit RGB. changedCells
 * then records, for each square cell, the box around the pixels whose colour moved by more than
 * kRepairedChannelChange. takeSpot joins the cells that touch, across an edge or a corner, by a
 * flood fill. Each spot's box yields one centre, and the centres are sorted top to bottom, then
 * left to right.
 */
#include "windows/repaired_spots.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

bool pixelChanged(QRgb before, QRgb after)
{
    // Any one channel decides: red going from 100 to 141 counts, 100 to 140 does not.
    return std::abs(qRed(before) - qRed(after)) > kRepairedChannelChange ||
           std::abs(qGreen(before) - qGreen(after)) > kRepairedChannelChange ||
           std::abs(qBlue(before) - qBlue(after)) > kRepairedChannelChange;
}

// The picture divided into square cells of `cellSize` pixels; each cell knows the box around its
// changed pixels. Cells that touch (also across a corner) belong to the same spot.
struct ChangedCells {
    int cellSize;
    // Rounded up, so a picture 100 pixels wide in 8-pixel cells has 13 columns, the last one 4
    // pixels wide.
    int columns;
    int rows;
    std::vector<QRect> boxes;  // empty rectangle: no change in that cell

    // Cells are stored row by row; callers keep column and row inside the grid.
    QRect &at(int column, int row) { return boxes[std::size_t(row) * columns + column]; }
};

ChangedCells changedCells(const QImage &before, const QImage &after, int cellSize)
{
    ChangedCells cells{
        cellSize, (before.width() + cellSize - 1) / cellSize, (before.height() + cellSize - 1) / cellSize, {}};
    cells.boxes.resize(std::size_t(cells.columns) * cells.rows);
    for (int y = 0; y < before.height(); ++y) {
        // Reading a line as QRgb values needs both pictures in Format_RGB32 and of equal size,
        // which findRepairedSpots ensures.
        const auto *lineBefore = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *lineAfter = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x) {
            // Identical words are skipped before the slower per-channel test.
            if (lineBefore[x] != lineAfter[x] && pixelChanged(lineBefore[x], lineAfter[x])) {
                QRect &box = cells.at(x / cellSize, y / cellSize);
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return cells;
}

// Gathers the cells joined to (column, row) and empties them; returns the box around them all.
QRect takeSpot(ChangedCells &cells, int column, int row)
{
    QRect spot;
    std::vector<QPoint> pending{QPoint(column, row)};
    while (!pending.empty()) {
        const QPoint cell = pending.back();
        pending.pop_back();
        QRect &box = cells.at(cell.x(), cell.y());
        // A cell can be pushed more than once; after its first visit it is empty and is skipped,
        // which also lets the loop end.
        if (box.isNull())
            continue;
        spot = spot.isNull() ? box : spot.united(box);
        // Emptying the cell puts it in one spot only and stops the scan in findRepairedSpots from
        // starting a spot there again.
        box = QRect();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = cell.x() + dx, y = cell.y() + dy;
                if (x >= 0 && y >= 0 && x < cells.columns && y < cells.rows && !cells.at(x, y).isNull())
                    pending.emplace_back(x, y);
            }
    }
    return spot;
}

}  // namespace

QList<QPoint> findRepairedSpots(const QImage &input, const QImage &output, int joinDistance)
{
    QList<QPoint> centres;
    if (input.isNull() || input.size() != output.size())
        return centres;
    const QImage before = input.convertToFormat(QImage::Format_RGB32);
    const QImage after = output.convertToFormat(QImage::Format_RGB32);
    // A joinDistance of 0 or less gives 1-pixel cells. With 8-pixel cells, changes at x = 0 and x
    // = 15 (columns 0 and 1) join, but x = 0 and x = 16 (columns 0 and 2) join only when column 1
    // holds a change.
    ChangedCells cells = changedCells(before, after, std::max(1, joinDistance));
    for (int row = 0; row < cells.rows; ++row)
        for (int column = 0; column < cells.columns; ++column)
            if (!cells.at(column, row).isNull())
                centres.append(takeSpot(cells, column, row).center());
    // Spots come out in the order of their first cell, which need not be the order of their
    // centres, hence the sort by y, then x.
    std::sort(centres.begin(), centres.end(),
              [](const QPoint &a, const QPoint &b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    return centres;
}
