#pragma once
// TRestoreWin remembers where the program's windows were: when the main window closes it
// writes the position, size, state and showing flag of every form to "<program>.wst" beside
// the program, and at the main window's first show it reads them back and applies them to
// the forms placed at their designed position. A failed write is reported (InOutError);
// a failed read is silent and keeps the entries read before it. Of the forms restored, only
// the main window is shown again.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// In-memory window states (the file codes maximized and minimized the other way round).
enum : uint8_t { WinNormal = 0, WinMinimized = 1, WinMaximized = 2 };

struct Node {
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t WindowState = WinNormal;
  uint8_t Visible = 0;  // 1: the form was showing
  QString Name;         // the form's object name, the key
};

inline constexpr int MaxNodes = 40;
// The stored geometries, shared by every TRestoreWin.
extern std::array<std::unique_ptr<Node>, MaxNodes> NodeList;
extern int NodeCount;

// The entries of a geometry file (at most MaxNodes), up to the first one that cannot be
// read. False, with Out untouched, when the version or the count does not read.
bool ParseGeometryFile(const QByteArray& Text, std::vector<Node>& Out);
// The text of a geometry file holding Entries, lines ended by CR LF.
QByteArray FormatGeometryFile(const std::vector<const Node*>& Entries);

// Bounds pulled back onto Screen: a sizeable window no larger than the screen, and every
// one with its top-left corner on it. Any stored numbers may come in.
QRect KeepOnScreenRect(int64_t Left, int64_t Top, int64_t Width, int64_t Height, const QRect& Screen,
                       bool Sizeable);
QRect KeepOnScreenRect(const QRect& Bounds, const QRect& Screen, bool Sizeable);

class TRestoreWin : public QObject {
  Q_OBJECT
 public:
  // Hooks Owner, the main window: it calls MainFormClose and MainFormShow.
  explicit TRestoreWin(QWidget* Owner);
  ~TRestoreWin() override;

  bool Enabled = true;   // False: nothing is loaded or saved
  bool AutoShow = true;  // show the restored main window when it was showing

  const QString& ExtName() const { return extName_; }
  // An empty extension puts "wst" back.
  void SetExtName(const QString& Ext);
  // The file base + "." + ExtName.
  QString FileName() const;
  // The program's folder and file name without its extension (set at creation).
  void SetFileBase(const QString& Base) { fileBase_ = Base; }

  // The forms stored and restored, in the application's order (the program's forms unless
  // told otherwise).
  std::function<QList<QWidget*>()> Forms;

  // The main window's close has run its own shutdown step; Closing: it closes.
  void MainFormClose(bool Closing);
  // The main window is shown; only the first call does anything.
  void MainFormShow();

  // Throws InOutError when the file cannot be written whole; the old file then stays.
  void SaveWindows();
  void LoadWindows();
  void RestoreAllForms();
  void StoreForm(QWidget* Form);
  bool RestoreForm(QWidget* Form);
  void KeepOnScreen(QWidget* Form);
  int NewNode();
  void ClearNodes();
  void FreeNodes();

  // Only these forms are placed at their designed position; every other one is placed by
  // the system (MDI children), so its entry is kept but never applied.
  static bool HasDesignedPosition(const QWidget& Form);
  // A border the user can resize (fixed-size tool windows are not).
  static bool IsSizeable(const QWidget& Form);

 private:
  QList<QWidget*> FormList() const;
  int Find(const QString& Name) const;

  QWidget* hooked_ = nullptr;
  QString fileBase_;
  QString extName_ = QStringLiteral("wst");
  bool firstShow_ = true;
  bool showHooked_ = true;
};
