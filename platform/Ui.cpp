/*
 * Carries out blocking user interaction with Qt's own dialogs. QtBlockingUi maps each call onto a
 * QMessageBox, QFileDialog or QDesktopServices call. The colour dialog and the busy cursor are
 * defined on the base class, so any other BlockingUi inherits them unchanged. TheUi returns the
 * interaction installed with SetUi, or else one QtBlockingUi made on first use. The installed
 * pointer is not owned, so it has to stay alive until SetUi replaces it.
 */
#include "platform/Ui.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

void QtBlockingUi::Message(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind) {
  switch (Kind) {
    case Icon::Warning: QMessageBox::warning(Parent, Title, Text); break;
    case Icon::Error: QMessageBox::critical(Parent, Title, Text); break;
    // Plain builds its own box because each static helper brings an icon; its single button is
    // Yes, and the answer is dropped.
    case Icon::Plain: {
      QMessageBox box(QMessageBox::NoIcon, Title, Text, QMessageBox::Yes, Parent);
      box.exec();
      break;
    }
    // Information and Question both land here, as an information box with OK.
    default: QMessageBox::information(Parent, Title, Text); break;
  }
}

bool QtBlockingUi::Ask(QWidget* Parent, const QString& Title, const QString& Text, Icon Kind) {
  const auto Buttons = QMessageBox::Yes | QMessageBox::No;
  // Only Warning changes the icon; every other kind, Error and Plain included, gets the question
  // box.
  if (Kind == Icon::Warning) return QMessageBox::warning(Parent, Title, Text, Buttons) == QMessageBox::Yes;
  return QMessageBox::question(Parent, Title, Text, Buttons) == QMessageBox::Yes;
}

QString QtBlockingUi::OpenFileName(QWidget* Parent, const QString& Title, const QString& Dir,
                                   const QString& Filter) {
  return QFileDialog::getOpenFileName(Parent, Title, Dir, Filter);
}

QString QtBlockingUi::SaveFileName(QWidget* Parent, const QString& Title, const QString& Dir,
                                   const QString& Filter, bool AskOverwrite) {
  // With AskOverwrite false the dialog's own overwrite question is switched off, so only the
  // caller asks.
  return QFileDialog::getSaveFileName(Parent, Title, Dir, Filter, nullptr,
                                      AskOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

bool QtBlockingUi::OpenWithDesktop(const QString& Path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

QColor BlockingUi::ChooseColour(QWidget* Parent, const QColor& Initial) {
  return QColorDialog::getColor(Initial, Parent);
}

// Without an application object the cursor calls are skipped. Qt stacks override cursors, so each
// BeginBusy needs exactly one EndBusy to undo it.
void BlockingUi::BeginBusy(bool Live) {
  // The arrow with the hourglass where clicks still count, the hourglass where none do.
  if (qGuiApp) QGuiApplication::setOverrideCursor(Live ? Qt::BusyCursor : Qt::WaitCursor);
}

void BlockingUi::EndBusy() {
  if (qGuiApp) QGuiApplication::restoreOverrideCursor();
}

namespace {
BlockingUi* current = nullptr;
}

BlockingUi& TheUi() {
  // The real dialogs are built once, on the first call, whether or not another interaction is
  // installed.
  static QtBlockingUi real;
  return current ? *current : real;
}

// Passing nullptr goes back to the real dialogs.
void SetUi(BlockingUi* Ui) { current = Ui; }
