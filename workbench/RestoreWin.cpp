#include "workbench/RestoreWin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "links/Board.h"
#include "workbench/TMainPanel.h"

std::array<std::unique_ptr<Node>, MaxNodes> NodeList;
int NodeCount = 0;

namespace {

constexpr char Version[] = "1.10";

// File state codes: 0 normal, 1 maximized, 2 minimized.
uint8_t StateFromCode(int Code) {
  switch (Code) {
    case 1: return WinMaximized;
    case 2: return WinMinimized;
    default: return WinNormal;
  }
}

int CodeFromState(uint8_t State) {
  switch (State) {
    case WinMaximized: return 1;
    case WinMinimized: return 2;
    default: return 0;
  }
}

uint8_t StateOf(const QWidget& Form) {
  const Qt::WindowStates S = Form.windowState();
  if (S & Qt::WindowMinimized) return WinMinimized;
  if (S & Qt::WindowMaximized) return WinMaximized;
  return WinNormal;
}

Qt::WindowStates QtState(uint8_t State) {
  switch (State) {
    case WinMinimized: return Qt::WindowMinimized;
    case WinMaximized: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
  }
}

QByteArray Field5(int V) { return QByteArray::number(V).rightJustified(5, ' '); }

}  // namespace

bool ParseGeometryFile(const QByteArray& Text, std::vector<Node>& Out) {
  QList<QByteArray> Lines = Text.split('\n');
  for (QByteArray& L : Lines)
    if (L.endsWith('\r')) L.chop(1);
  if (Lines.size() < 2 || Lines[0] != Version) return false;
  bool Ok = false;
  int E = Lines[1].trimmed().toInt(&Ok);
  if (!Ok || E < 0) return false;
  E = std::min(E, MaxNodes);
  std::vector<Node> Read;
  for (int I = 0; I < E; ++I) {
    const qsizetype At = 2 + 2 * static_cast<qsizetype>(I);
    if (At + 1 >= Lines.size()) return false;
    const QList<QByteArray> Fields = Lines[At + 1].simplified().split(' ');
    if (Fields.size() < 6) return false;
    int V[6];
    for (int K = 0; K < 6; ++K) {
      V[K] = Fields[K].toInt(&Ok);
      if (!Ok) return false;
    }
    Node N;
    N.Name = QString::fromUtf8(Lines[At]);
    N.Left = V[0];
    N.Top = V[1];
    N.Width = V[2];
    N.Height = V[3];
    N.WindowState = StateFromCode(V[4]);
    N.Visible = V[5] == 1 ? 1 : 0;
    Read.push_back(std::move(N));
  }
  Out = std::move(Read);
  return true;
}

QByteArray FormatGeometryFile(const std::vector<const Node*>& Entries) {
  QByteArray T = QByteArray(Version) + '\n';
  T += QByteArray::number(static_cast<qsizetype>(Entries.size())) + '\n';
  for (const Node* N : Entries) {
    T += N->Name.toUtf8() + '\n';
    const int V[6] = {N->Left, N->Top, N->Width, N->Height, CodeFromState(N->WindowState), N->Visible != 0 ? 1 : 0};
    for (int K = 0; K < 6; ++K) {
      const QByteArray F = Field5(V[K]);
      // A number that fills its field would run into the one before it.
      if (K > 0 && F[0] != ' ') T += ' ';
      T += F;
    }
    T += '\n';
  }
  return T;
}

QRect KeepOnScreenRect(QRect B, const QRect& Screen, bool Sizeable) {
  const int W = Screen.width(), H = Screen.height();
  if (Sizeable) {
    if (W < B.width()) B.setWidth(W);
    if (H < B.height()) B.setHeight(H);
  }
  const int X = B.left() - Screen.left(), Y = B.top() - Screen.top();
  if (X > W - 20) B.moveLeft(Screen.left() + W - B.width());
  if (Y > H - 20) B.moveTop(Screen.top() + H - B.height());
  // Nothing comes back above or left of the screen, where its title bar could not be reached.
  if (B.left() < Screen.left()) B.moveLeft(Screen.left());
  if (B.top() < Screen.top()) B.moveTop(Screen.top());
  return B;
}

// ---- the component ---------------------------------------------------------------------------

TRestoreWin::TRestoreWin(QWidget* Owner) : QObject(Owner), hooked_(Owner) {
  setObjectName("RestoreWin1");
  ClearNodes();
  const QString Dir = AppDir.isEmpty() ? QCoreApplication::applicationDirPath() + '/' : AppDir;
  fileBase_ = Dir + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

TRestoreWin::~TRestoreWin() { FreeNodes(); }

void TRestoreWin::SetExtName(const QString& Ext) { extName_ = Ext.isEmpty() ? QStringLiteral("wst") : Ext; }

QString TRestoreWin::FileName() const { return fileBase_ + '.' + extName_; }

QList<QWidget*> TRestoreWin::FormList() const {
  if (Forms) return Forms();
  QList<QWidget*> L;
  for (const QPointer<QWidget>& F : AppForms())
    if (F) L << F.data();
  return L;
}

int TRestoreWin::Find(const QString& Name) const {
  for (int I = 0; I < NodeCount; ++I)
    if (NodeList[I] && NodeList[I]->Name == Name) return I;
  return -1;
}

bool TRestoreWin::HasDesignedPosition(const QWidget& Form) {
  const QString N = Form.objectName();
  return N == QLatin1String("MainPanel") || N == QLatin1String("Lu_UP") || N == QLatin1String("LuPopSelHex");
}

bool TRestoreWin::IsSizeable(const QWidget& Form) { return Form.minimumSize() != Form.maximumSize(); }

void TRestoreWin::MainFormClose(bool Closing) {
  if (Closing && Enabled) SaveWindows();
}

void TRestoreWin::MainFormShow() {
  if (!showHooked_) return;
  if (firstShow_ && Enabled) {
    LoadWindows();
    RestoreAllForms();
    firstShow_ = false;
  }
  showHooked_ = false;  // later shows do not come here
}

void TRestoreWin::SaveWindows() {
  QSaveFile File(FileName());
  if (!File.open(QIODevice::WriteOnly)) return;
  for (QWidget* F : FormList()) StoreForm(F);
  std::vector<const Node*> Entries;
  for (int I = 0; I < NodeCount; ++I)
    if (NodeList[I]) Entries.push_back(NodeList[I].get());
  if (File.write(FormatGeometryFile(Entries)) < 0) return;  // discarded, the old file stays
  File.commit();
}

void TRestoreWin::LoadWindows() {
  QFile File(FileName());
  if (!File.exists() || !File.open(QIODevice::ReadOnly)) return;
  // A whole geometry file is at most 40 entries of two short lines.
  const QByteArray Text = File.read(64 * 1024);
  std::vector<Node> Read;
  if (!ParseGeometryFile(Text, Read)) return;
  for (Node& N : Read) {
    const int I = NewNode();
    if (I < 0) break;
    *NodeList[I] = std::move(N);
  }
}

void TRestoreWin::RestoreAllForms() {
  for (QWidget* F : FormList()) RestoreForm(F);
}

void TRestoreWin::StoreForm(QWidget* Form) {
  if (!Form) return;
  int I = Find(Form->objectName());
  if (I < 0) I = NewNode();
  if (I < 0) return;
  Node& N = *NodeList[I];
  N.WindowState = StateOf(*Form);
  N.Name = Form->objectName();
  N.Visible = Form->isVisible() ? 1 : 0;
  N.Left = Form->x();
  N.Top = Form->y();
  N.Width = Form->width();
  N.Height = Form->height();
}

bool TRestoreWin::RestoreForm(QWidget* Form) {
  if (!Form) return false;
  const int I = Find(Form->objectName());
  if (I < 0 || !HasDesignedPosition(*Form)) return false;
  const Node& N = *NodeList[I];
  Form->move(N.Left, N.Top);
  if (IsSizeable(*Form)) Form->resize(N.Width, N.Height);
  Form->setWindowState(QtState(N.WindowState));
  KeepOnScreen(Form);
  if (AutoShow && N.Visible != 0) Form->show();
  return true;
}

void TRestoreWin::KeepOnScreen(QWidget* Form) {
  if (!Form || StateOf(*Form) != WinNormal) return;
  const QScreen* S = QGuiApplication::primaryScreen();
  if (!S) return;
  const QRect Was(Form->pos(), Form->size());
  const QRect Now = KeepOnScreenRect(Was, S->geometry(), IsSizeable(*Form));
  if (Now.size() != Was.size()) Form->resize(Now.size());
  if (Now.topLeft() != Was.topLeft()) Form->move(Now.topLeft());
}

int TRestoreWin::NewNode() {
  if (NodeCount >= MaxNodes) return -1;
  NodeList[NodeCount] = std::make_unique<Node>();
  return NodeCount++;
}

void TRestoreWin::ClearNodes() {
  NodeCount = 0;
  for (auto& N : NodeList) N.reset();
}

void TRestoreWin::FreeNodes() {
  for (int I = 0; I < NodeCount; ++I) NodeList[I].reset();
  NodeCount = 0;
}
