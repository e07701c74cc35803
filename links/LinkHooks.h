#pragma once
// What the links layer calls in the windows above it. The program block fills these
// at start-up; an empty hook does nothing, so a library test needs none of the windows.

#include <QString>
#include <functional>

struct LinkHooks {
  // Writes a text into status-bar panel 0, 1 or 2 of the main window.
  std::function<void(int Panel, const QString& Text)> StatusText;
  // The views' repaint after a register write, "Read RAM" or a connection:
  // RAM view, register view, ADC window, op-amp window, comparator window.
  std::function<void()> RefreshViews;
  // The main window's set-up after a successful "USB Scan".
  std::function<void()> USBClient;
  // The ADC window's result label during continuous reading.
  std::function<void(const QString& Text)> ShowAdcReading;
  // The ENOB window's live chart redraw (called every 26 ticks while LiveChart).
  std::function<void()> LiveChartRedraw;
  // After a chip description load: each window applies the chip model (menus, banks,
  // grids, selectors, enabled controls, instrument groups).
  std::function<void()> ApplyChipModel;
};

LinkHooks& Hooks();

// Calls a hook when it is set.
template <typename F, typename... A>
inline void CallHook(const F& Hook, A&&... Args) {
  if (Hook) Hook(std::forward<A>(Args)...);
}
