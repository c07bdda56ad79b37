/*
 * Draws every icon kind with QPainter on a 16-by-16 unit grid. DrawnIcon fills a transparent
 * pixmap of the requested pixel size, scales the painter by size/16 so that Paint's fixed
 * coordinates fill it, and wraps the pixmap in a QIcon. Defaults and Restart share CircularArrow
 * and differ only in colour, start angle and the sign of the sweep.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {

// A circular arrow around the centre (8, 8) of radius r, from start_deg
// sweeping sweep_deg (counter-clockwise when positive, as in Qt), with an
// arrow head at its end.
void CircularArrow(QPainter& p, const QColor& colour, double start_deg, double sweep_deg) {
  // With the centre at 8, a radius of 5 leaves 3 units to each edge; the head's outer corners lie
  // 5 + 2.6 = 7.6 from the centre, so nothing leaves the grid.
  const double r = 5.0;
  const QRectF box(8 - r, 8 - r, 2 * r, 2 * r);
  QPainterPath arc;
  // Without this move the path would start at (0, 0), and arcTo would add a line from there to the
  // arc's start.
  arc.arcMoveTo(box, start_deg);
  arc.arcTo(box, start_deg, sweep_deg);
  p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  // Head: at the arc's end, pointing along the direction of travel.
  const double end = (start_deg + sweep_deg) * M_PI / 180.0;
  // Qt's y axis points down, so the sine is subtracted: an end angle of 90 degrees gives the tip
  // (8, 3), the top of the circle.
  const QPointF tip(8 + r * std::cos(end), 8 - r * std::sin(end));
  const double dir = sweep_deg > 0 ? 1.0 : -1.0;
  // The derivative of the tip's position by the angle, which points the way the angle grows; dir
  // turns it round for a clockwise sweep.
  const QPointF along(-std::sin(end) * dir, -std::cos(end) * dir);  // tangent, screen axes
  const QPointF out(std::cos(end), -std::sin(end));                 // away from the centre
  QPolygonF head;
  // A triangle whose point lies 3.2 units ahead of the tip and whose base is 5.2 units wide across
  // the stroke, centred on the tip.
  head << tip + along * 3.2 << tip + out * 2.6 << tip - out * 2.6;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(head);
}

void Paint(QPainter& p, TIconKind kind) {
  switch (kind) {
    case TIconKind::Save: {
      p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 0.8));
      p.setBrush(QColor(0x2f, 0x6d, 0xb5));
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.2, 1.2);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xd8, 0xe4, 0xf2));
      p.drawRect(QRectF(4, 1.5, 7.5, 4.5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 8.5, 9, 6));
      p.setBrush(QColor(0x2f, 0x6d, 0xb5));
      p.drawRect(QRectF(9, 2.3, 1.6, 3));
      break;
    }
    case TIconKind::AutoConfig: {
      QPainterPath check;
      check.moveTo(2.5, 8.5);
      check.lineTo(6.3, 12.5);
      check.lineTo(13.5, 3.5);
      p.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(check);
      break;
    }
    case TIconKind::Defaults:
      // Counter-clockwise from -60 to 210 degrees, ending at about (3.7, 10.5).
      CircularArrow(p, QColor(0xb0, 0x70, 0x10), -60, 270);
      break;
    case TIconKind::Restart:
      // Clockwise from 120 to -150 degrees: the same end point (3.7, 10.5) as Defaults, but with
      // the head pointing the other way.
      CircularArrow(p, QColor(0x2f, 0x6d, 0xb5), 120, -270);
      break;
    case TIconKind::Install: {
      const QColor green(0x2e, 0x8b, 0x3a);
      p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.setBrush(Qt::NoBrush);
      QPolygonF tray;
      tray << QPointF(2, 10) << QPointF(2, 14) << QPointF(14, 14) << QPointF(14, 10);
      p.drawPolyline(tray);
      p.setPen(QPen(green, 2.2, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      QPolygonF head;
      head << QPointF(4.2, 7.5) << QPointF(11.8, 7.5) << QPointF(8, 11.8);
      p.drawPolygon(head);
      break;
    }
    case TIconKind::Remove: {
      const QColor grey(0x60, 0x60, 0x60);
      p.setPen(QPen(grey, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(0xd0, 0xd0, 0xd0));
      QPolygonF bin;
      bin << QPointF(3.8, 4.5) << QPointF(12.2, 4.5) << QPointF(11.3, 14.5) << QPointF(4.7, 14.5);
      p.drawPolygon(bin);
      p.drawLine(QPointF(2.2, 3.5), QPointF(13.8, 3.5));
      p.drawLine(QPointF(6.2, 1.8), QPointF(9.8, 1.8));
      p.drawLine(QPointF(6.5, 6.8), QPointF(6.7, 12.5));
      p.drawLine(QPointF(9.5, 6.8), QPointF(9.3, 12.5));
      break;
    }
    case TIconKind::Run: {
      p.setPen(QPen(QColor(0x1e, 0x6b, 0x2a), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(0x2e, 0x9b, 0x3a));
      QPolygonF tri;
      tri << QPointF(4, 2.5) << QPointF(13.5, 8) << QPointF(4, 13.5);
      p.drawPolygon(tri);
      break;
    }
    case TIconKind::Stop:
      p.setPen(QPen(QColor(0x8c, 0x1f, 0x1f), 0.8));
      p.setBrush(QColor(0xc8, 0x32, 0x32));
      p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.2, 1.2);
      break;
    case TIconKind::Help: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2f, 0x6d, 0xb5));
      p.drawEllipse(QRectF(1, 1, 14, 14));
      QPainterPath mark;
      // A 250-degree clockwise arc round (8, 6) ends at its bottom (8, 8.5); the line down to (8,
      // 10) is the stem, and the dot below completes the mark.
      mark.arcMoveTo(QRectF(5.5, 3.5, 5, 5), 160);
      mark.arcTo(QRectF(5.5, 3.5, 5, 5), 160, -250);
      mark.lineTo(8, 10);
      p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(mark);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 12.4), 1.0, 1.0);
      break;
    }
    case TIconKind::Folder: {
      p.setPen(QPen(QColor(0x9a, 0x74, 0x10), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(0xe8, 0xb8, 0x40));
      QPolygonF back;
      back << QPointF(1.5, 3) << QPointF(6, 3) << QPointF(7.5, 4.5) << QPointF(14.5, 4.5)
           << QPointF(14.5, 13.5) << QPointF(1.5, 13.5);
      p.drawPolygon(back);
      p.setBrush(QColor(0xf6, 0xd2, 0x6a));
      QPolygonF front;
      front << QPointF(1.5, 13.5) << QPointF(3.2, 7) << QPointF(15.5, 7) << QPointF(14.5, 13.5);
      p.drawPolygon(front);
      break;
    }
  }
}

}  // namespace

QIcon DrawnIcon(TIconKind kind, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  {
    // The painter lives in its own scope so that painting on the pixmap has ended before the
    // pixmap is copied into the icon.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // For size 24 the factor is 1.5, so the grid's centre (8, 8) lands on pixel (12, 12).
    p.scale(size / 16.0, size / 16.0);
    Paint(p, kind);
  }
  return QIcon(pixmap);
}
