#pragma once
// Blocking user interaction (message boxes, file dialogs, the spreadsheet opener, the busy
// cursor over a wait) goes through this seam, so tests can answer it.

#include <QColor>
#include <QString>

class QWidget;

class BlockingUi {
 public:
  // Plain: no icon and a single "Yes" button (the instrument and chamber messages).
  enum class Icon { Information, Warning, Error, Question, Plain };
  virtual ~BlockingUi() = default;
  // A message box with an OK button.
  virtual void Message(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind) = 0;
  // A Yes/No question with the given icon (a warning, or a plain question); True for Yes.
  virtual bool Ask(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind = Icon::Question) = 0;
  // File dialogs; an empty result means cancelled. AskOverwrite False: the caller asks
  // its own question about an existing file, the dialog none.
  virtual QString OpenFileName(QWidget* Parent, const QString& Title, const QString& Dir,
                               const QString& Filter) = 0;
  virtual QString SaveFileName(QWidget* Parent, const QString& Title, const QString& Dir,
                               const QString& Filter, bool AskOverwrite = true) = 0;
  // Opens a file with the desktop's program for it (the spreadsheet export).
  virtual bool OpenWithDesktop(const QString& Path) = 0;
  // A colour dialog starting at Initial; an invalid colour means cancelled.
  virtual QColor ChooseColour(QWidget* Parent, const QColor& Initial);
  // The busy cursor from BeginBusy to the matching EndBusy (nested calls count). Live: the
  // window still takes clicks now and then during the wait (a Stop button).
  virtual void BeginBusy(bool Live);
  virtual void EndBusy();
};

// The real dialogs.
class QtBlockingUi final : public BlockingUi {
 public:
  void Message(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind) override;
  bool Ask(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind = Icon::Question) override;
  QString OpenFileName(QWidget* Parent, const QString& Title, const QString& Dir,
                       const QString& Filter) override;
  QString SaveFileName(QWidget* Parent, const QString& Title, const QString& Dir, const QString& Filter,
                       bool AskOverwrite = true) override;
  bool OpenWithDesktop(const QString& Path) override;
};

// The interaction in force (not owned); the real dialogs unless a test installed another.
BlockingUi& TheUi();
void SetUi(BlockingUi* Ui);

// The busy cursor for the whole of a wait that keeps the window from answering: a
// selection's exchange with an instrument, a sweep step. Live as in BeginBusy.
class BusyCursor {
 public:
  explicit BusyCursor(bool Live = false) : ui_(TheUi()) { ui_.BeginBusy(Live); }
  ~BusyCursor() { ui_.EndBusy(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  BlockingUi& ui_;
};
