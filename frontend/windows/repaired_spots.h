#pragma once

#include <QList>
#include <QPoint>

class QImage;

// A channel must change by more than this for a pixel to count as repaired; smaller changes are
// what saving the picture again does to it.
constexpr int kRepairedChannelChange = 40;

// The places where `output` differs from `input`. The picture is cut into squares of
// `joinDistance` pixels; changed pixels in squares that touch (also at a corner) make one spot.
// Returns the centre of each spot's bounding box, top to bottom, then left to right.
// Pictures of different sizes have no spots in common, so the list is empty then.
QList<QPoint> findRepairedSpots(const QImage &input, const QImage &output, int joinDistance = 8);
