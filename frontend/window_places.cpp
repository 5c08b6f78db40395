#include "window_places.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace morvanta {

namespace {

// Room for the window manager's title bar and border, which a window that was
// never shown does not know yet.
constexpr int kFrameAllowance = 32;
// Time for the window manager to map a window and tell its frame; while it
// has not, the window is looked at again after as long.
constexpr int kFrameKnownMs = 100;
// No window is made smaller than this to stay clear of the others.
constexpr int kLeastSide = 200;

QString settings_key(const QWidget *window) {
  return QStringLiteral("Windows/") + window->objectName();
}

QRect outer_rect(const QWidget *window) {
  const QRect frame = window->frameGeometry();
  if (frame.size() != window->size()) return frame;
  return frame.adjusted(0, 0, 0, kFrameAllowance);
}

// How often, kFrameKnownMs apart, a window is looked at until its frame is
// known: a busy machine's window manager may take seconds to frame it.
constexpr int kFrameLooks = 50;

// Once the window manager has framed the window: its frame to `corner` when
// given, else moved as little as needed to lie inside `area` (a window placed
// by its inside, or beside a window whose frame was not known yet, may have its
// title bar above the screen, out of reach).
void settle_frame(QWidget *window, const QRect &area, std::optional<QPoint> corner,
                  int looks_left = kFrameLooks) {
  QTimer::singleShot(kFrameKnownMs, window, [window, area, corner, looks_left] {
    const QRect frame = window->frameGeometry();
    if (frame.size() == window->size()) {
      if (looks_left > 1) settle_frame(window, area, corner, looks_left - 1);
      return;
    }
    QPoint to = corner.value_or(frame.topLeft());
    if (!corner) {
      to.setX(std::max(std::min(to.x(), area.right() + 1 - frame.width()), area.left()));
      to.setY(std::max(std::min(to.y(), area.bottom() + 1 - frame.height()), area.top()));
    }
    if (to != frame.topLeft()) window->move(to);
  });
}

}  // namespace

WindowPlaces::WindowPlaces(const QString &settings_file, QWidget *main_window)
    : QObject(main_window), settings_file_(settings_file), main_window_(main_window) {
  // The main window first, in the top left corner unless the user moved it.
  manage(main_window);
}

void WindowPlaces::manage(QWidget *window) {
  windows_ << window;
  window->installEventFilter(this);
}

bool WindowPlaces::eventFilter(QObject *watched, QEvent *event) {
  auto *window = static_cast<QWidget *>(watched);
  // The show event comes before the window is mapped, so a move here is where
  // it first appears.
  if (event->type() == QEvent::Show && !placed_.contains(window)) {
    placed_.insert(window);
    place(window);
  } else if (event->type() == QEvent::Hide) {
    remember(window);
  }
  return QObject::eventFilter(watched, event);
}

void WindowPlaces::remember(const QWidget *window) const {
  if (!placed_.contains(window)) return;
  QSettings ini(settings_file_, QSettings::IniFormat);
  ini.setValue(settings_key(window), window->saveGeometry());
}

void WindowPlaces::remember_all() const {
  for (const QWidget *window : windows_) {
    if (window->isVisible()) remember(window);
  }
}

void WindowPlaces::place(QWidget *window) {
  const QScreen *screen = main_window_->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  // Never larger than the screen: a window taller than it cannot be reached.
  if (area.isValid()) {
    window->resize(window->size().boundedTo(area.size() - QSize(0, kFrameAllowance)));
  }
  {
    const QSettings ini(settings_file_, QSettings::IniFormat);
    const QByteArray saved = ini.value(settings_key(window)).toByteArray();
    if (!saved.isEmpty() && window->restoreGeometry(saved)) return;
  }
  if (!area.isValid()) return;

  if (window == main_window_) {
    window->move(area.topLeft());
    // Before it is mapped, the window manager's frame is not known and the move
    // places the inside of the window; once it is, the frame goes to the corner.
    settle_frame(window, area, area.topLeft());
    return;
  }
  // The windows already on the screen, the main window first.
  QList<QRect> taken{outer_rect(main_window_)};
  for (const QWidget *other : windows_) {
    if (other != window && other != main_window_ && other->isVisible()) {
      taken << outer_rect(other);
    }
  }
  const QSize wanted = outer_rect(window).size();
  const QSize frame_extra = wanted - window->size();
  // A window may give up to half of its size (its contents scroll or scale)
  // to stay clear of the others.
  const QSize least = wanted.boundedTo(
      QSize(std::max(wanted.width() / 2, kLeastSide), std::max(wanted.height() / 2, kLeastSide)));
  // The room from a corner up to the screen's edges and the next windows (or
  // the main window alone) to the right and below.
  const auto room_at = [&](const QPoint &corner, bool clear_of_all) {
    QRect room(corner, wanted.boundedTo(
                           QSize(area.right() + 1 - corner.x(), area.bottom() + 1 - corner.y())));
    for (int i = 0; i < (clear_of_all ? taken.size() : 1); ++i) {
      const QRect &other = taken[i];
      if (!room.intersects(other)) continue;
      if (other.left() > corner.x()) {
        room.setRight(other.left() - 1);
      } else if (other.top() > corner.y()) {
        room.setBottom(other.top() - 1);
      }
    }
    return room;
  };
  const auto fits = [&](const QRect &rect, bool clear_of_all) {
    if (!area.contains(rect) || rect.width() < least.width() || rect.height() < least.height()) {
      return false;
    }
    for (int i = 0; i < (clear_of_all ? taken.size() : 1); ++i) {
      if (rect.intersects(taken[i])) return false;
    }
    return true;
  };
  // Right of or below a window already shown, clear of all of them if that is
  // possible, else clear of the main window; else in the bottom right corner.
  for (const bool clear_of_all : {true, false}) {
    for (const QRect &other : taken) {
      for (const QPoint &corner :
           {QPoint(other.right() + 1, other.top()), QPoint(other.left(), other.bottom() + 1),
            QPoint(area.right() + 1 - wanted.width(), other.bottom() + 1)}) {
        const QRect candidate = room_at(corner, clear_of_all);
        if (!fits(candidate, clear_of_all)) continue;
        window->resize(candidate.size() - frame_extra);
        // A window not yet mapped is moved by its inside: leave room for the
        // frame the window manager puts around it, as around the main window.
        const QPoint inside =
            window->frameGeometry().size() != window->size()
                ? QPoint()
                : main_window_->geometry().topLeft() - main_window_->frameGeometry().topLeft();
        window->move(candidate.topLeft() + inside);
        settle_frame(window, area, std::nullopt);
        return;
      }
    }
  }
  window->move(area.right() + 1 - wanted.width(), area.bottom() + 1 - wanted.height());
  settle_frame(window, area, std::nullopt);
}

}  // namespace morvanta
