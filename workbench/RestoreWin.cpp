#include "workbench/RestoreWin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "links/Board.h"
#include "platform/TextFile.h"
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

namespace {

// One entry: its name line, then six numbers (blank-separated, across line ends) and the
// rest of their line. False when the file ends first or a number does not read.
bool ReadEntry(TextReader& F, Node& N) {
  if (F.Eof()) return false;
  N.Name = QString::fromUtf8(F.ReadLine());
  int32_t V[6];
  try {
    for (int32_t& Value : V) {
      if (F.SeekEof()) return false;
      Value = F.ReadInt();
    }
  } catch (const InOutError&) {
    return false;
  }
  F.ReadLn();
  N.Left = V[0];
  N.Top = V[1];
  N.Width = V[2];
  N.Height = V[3];
  N.WindowState = StateFromCode(V[4]);
  N.Visible = V[5] == 1 ? 1 : 0;
  return true;
}

}  // namespace

bool ParseGeometryFile(const QByteArray& Text, std::vector<Node>& Out) {
  TextReader F(Text, QString());
  if (F.ReadLine() != Version) return false;
  int E = 0;
  try {
    if (F.SeekEof()) return false;
    E = std::min(F.ReadInt(), MaxNodes);
    F.ReadLn();
  } catch (const InOutError&) {
    return false;
  }
  // The first entry that cannot be read ends the file; the ones before it count.
  std::vector<Node> Read;
  for (int I = 0; I < E; ++I) {
    Node N;
    if (!ReadEntry(F, N)) break;
    Read.push_back(std::move(N));
  }
  Out = std::move(Read);
  return true;
}

QByteArray FormatGeometryFile(const std::vector<const Node*>& Entries) {
  QByteArray T = QByteArray(Version) + "\r\n";
  T += QByteArray::number(static_cast<qsizetype>(Entries.size())) + "\r\n";
  for (const Node* N : Entries) {
    T += N->Name.toUtf8() + "\r\n";
    const int V[6] = {N->Left, N->Top, N->Width, N->Height, CodeFromState(N->WindowState), N->Visible != 0 ? 1 : 0};
    for (int K = 0; K < 6; ++K) {
      const QByteArray F = Field5(V[K]);
      // A number that fills its field would run into the one before it.
      if (K > 0 && F[0] != ' ') T += ' ';
      T += F;
    }
    T += "\r\n";
  }
  return T;
}

QRect KeepOnScreenRect(int64_t Left, int64_t Top, int64_t Width, int64_t Height, const QRect& Screen,
                       bool Sizeable) {
  // Wide arithmetic: a stored number may be anything up to the limits of its type.
  const int64_t W = Screen.width(), H = Screen.height();
  if (Sizeable) {
    Width = std::clamp<int64_t>(Width, 0, W);
    Height = std::clamp<int64_t>(Height, 0, H);
  }
  int64_t X = Left - Screen.left(), Y = Top - Screen.top();
  if (X > W - 20) X = W - Width;
  if (Y > H - 20) Y = H - Height;
  // Nothing comes back above or left of the screen, where its title bar could not be reached.
  X = std::clamp<int64_t>(X, 0, W);
  Y = std::clamp<int64_t>(Y, 0, H);
  const auto Fit = [](int64_t V) {
    return static_cast<int>(std::clamp<int64_t>(V, 0, std::numeric_limits<int>::max() / 2));
  };
  return QRect(Screen.left() + static_cast<int>(X), Screen.top() + static_cast<int>(Y), Fit(Width), Fit(Height));
}

QRect KeepOnScreenRect(const QRect& Bounds, const QRect& Screen, bool Sizeable) {
  return KeepOnScreenRect(Bounds.left(), Bounds.top(), Bounds.width(), Bounds.height(), Screen, Sizeable);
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
  for (QWidget* F : FormList()) StoreForm(F);
  std::vector<const Node*> Entries;
  for (int I = 0; I < NodeCount; ++I)
    if (NodeList[I]) Entries.push_back(NodeList[I].get());
  TextWriter W;
  W.Text(FormatGeometryFile(Entries));
  W.Commit(FileName());
}

void TRestoreWin::LoadWindows() {
  QFile File(FileName());
  if (!File.exists() || !File.open(QIODevice::ReadOnly)) return;
  // A geometry file is at most 40 entries of two short lines; more is not read.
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
  const QScreen* S = QGuiApplication::primaryScreen();
  if (!S) return false;
  const Node& N = *NodeList[I];
  // Pulled onto the screen before it is used, whatever the stored state: a maximized or
  // minimized form keeps these bounds as its normal ones.
  const bool Sizeable = IsSizeable(*Form);
  const QRect B = KeepOnScreenRect(N.Left, N.Top, Sizeable ? N.Width : Form->width(),
                                   Sizeable ? N.Height : Form->height(), S->geometry(), Sizeable);
  Form->move(B.topLeft());
  if (Sizeable) Form->resize(B.size());
  Form->setWindowState(QtState(N.WindowState));
  KeepOnScreen(Form);
  // Only the main window comes back as showing: the keypad shows when a view asks for a
  // value (a modal keypad at start-up would hold the program), the command layer never.
  if (AutoShow && N.Visible != 0 && Form == hooked_) Form->show();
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
