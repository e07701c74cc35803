// The switch-test set-up file StepADC.txt and what reading it does to the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "measurement/TWeightCAL.h"
#include "platform/TextFile.h"
#include "tests/common/WindowControls.h"

namespace {

// Each string is followed by CRLF, so the text always ends in one: {"a", "b"} gives "a\r\nb\r\n".
QByteArray Lines(std::initializer_list<const char*> L) {
  QByteArray text;
  for (const char* s : L) text.append(s).append("\r\n");
  return text;
}

const char* const Addr = "  49  50  55  60  61  62  63  64  48  73  52";
const char* const Zeros = "   0   0   0   0   0   0   0   0   0   0   0";

// Twelve lines: the two list indexes, the eight slot flags, the address line, one zero register
// line per slot, and the step. A missing file is written with this text, and saving it again must
// give the same bytes.
const QByteArray Defaults = Lines({"   2   0", "   0   0   0   0   0   0   0   0", Addr, Zeros, Zeros, Zeros, Zeros,
                                   Zeros, Zeros, Zeros, Zeros, "   0"});

// An unreadable file gives an empty array, so a comparison with the expected text fails instead of
// stopping the run.
QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this helper, so a failed open marks the test failed while the
// caller carries on.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

class StepAdcTest : public ::testing::Test {
 protected:
  // Fails the test before any file is touched if the temporary directory could not be made.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString File() const { return dir.filePath("StepADC.txt"); }
  // Loads Text into a fresh window.
  void Load(const QByteArray& Text) {
    WriteAll(File(), Text);
    w->LoadConfig(File());
  }
  // Saves to the same path Load wrote, so the loaded text is overwritten and what comes back is
  // the window's own output.
  QByteArray Saved() {
    w->SaveConfig(File());
    return ReadAll(File());
  }

  QTemporaryDir dir;
  // Members are built in declaration order: dir first, then w, so controls can take w.get() once w
  // exists.
  std::unique_ptr<TWeightCAL> w = std::make_unique<TWeightCAL>();
  const SwitchTestControls controls{w.get()};  // w's
};

}  // namespace

// Loading the absent file writes the defaults and reads them back. Their 4 samples and 1 loop give
// a grid of 4 + 1 columns and 1 + 1 rows.
TEST_F(StepAdcTest, AMissingFileIsWrittenFromTheCreationDefaultsAndReadBack) {
  EXPECT_FALSE(controls.ADShift->isEnabled());
  EXPECT_EQ(controls.ADShift->currentIndex(), 7);
  EXPECT_FALSE(controls.Timer1->isActive());
  w->LoadConfig(File());
  EXPECT_EQ(ReadAll(File()), Defaults);
  EXPECT_EQ(w->Channels[0].SamplesPerTake, 4);
  EXPECT_EQ(w->Channels[7].Loops, 1);
  EXPECT_EQ(controls.SGDS->columnCount(), 5);
  EXPECT_EQ(controls.SGDS->rowCount(), 2);
  EXPECT_EQ(Saved(), Defaults);
}

TEST_F(StepAdcTest, AFileReadsIntoTheWindowAndIsWrittenBackUnchanged) {
  const QByteArray text = Lines({"   3   5", "   1   1   0   1   0   0   0   1", Addr,
                                 "   1   2   3   4   5   6   7   8   9  10  11", Zeros,
                                 " 255 128   0   0   0   0   0   0   0   0  17", Zeros, Zeros, Zeros, Zeros,
                                 "   0   0   0   0   0   0   0   0   0   0  99", "   1"});
  Load(text);
  EXPECT_EQ(controls.EvStepLen->currentIndex(), 3);
  EXPECT_EQ(controls.LoopStep->currentIndex(), 5);
  // The indexes 3 and 5 set the same counts on every channel. RegAddr stays the fixed
  // SwitchRegAddr whatever the address line holds.
  for (const TSwitchChannel& ch : w->Channels) {
    EXPECT_EQ(ch.SamplesPerTake, 8);
    EXPECT_EQ(ch.Loops, 32);
    EXPECT_EQ(ch.RegAddr, SwitchRegAddr);
  }
  EXPECT_EQ(w->Channels[0].RegValue[10], 11);
  EXPECT_EQ(w->Channels[2].RegValue[0], 255);
  EXPECT_EQ(w->Channels[7].RegValue[10], 99);
  EXPECT_EQ(w->CurrentStep, 1);
  // Checked slots have working panels, the others are greyed out.
  for (int n = 0; n < SwitchSlots; ++n) {
    const bool on = n == 0 || n == 1 || n == 3 || n == 7;
    EXPECT_EQ(controls.SwitCh[n]->isChecked(), on) << n;
    EXPECT_EQ(controls.PSwitchSet[n]->isEnabled(), on) << n;
    EXPECT_EQ(controls.PStep[n]->frameShadow(), on ? QFrame::Raised : QFrame::Sunken) << n;
  }
  // Step 1 is marked because slot 1 and slot 0 below it are both checked.
  EXPECT_TRUE(controls.PStep[1]->property("marked").toBool());
  // Grid: samples + 1 columns, loops + 1 rows, header row and column numbered from 1.
  ASSERT_EQ(controls.SGDS->columnCount(), 9);
  ASSERT_EQ(controls.SGDS->rowCount(), 33);
  ASSERT_NE(controls.SGDS->item(0, 8), nullptr);
  ASSERT_NE(controls.SGDS->item(32, 0), nullptr);
  EXPECT_EQ(controls.SGDS->item(0, 8)->text(), "8");
  EXPECT_EQ(controls.SGDS->item(32, 0)->text(), "32");
  // Only the header row and column get items; the body cells have none.
  EXPECT_EQ(controls.SGDS->item(1, 1), nullptr);
  // Reading and then saving gives back the input byte for byte.
  EXPECT_EQ(Saved(), text);
}

TEST_F(StepAdcTest, OddFilesAreReadAsFarAsTheyGo) {
  // Five lines: slots 1 and 2 are read, slots 3 to 8 find no numbers (0), the step stays.
  w->CurrentStep = 5;
  // Lone CR line ends, and an end-of-file mark after the fifth line.
  Load(Lines({"   1   2", "   1   0   0   0   0   0   0   0", Addr, "   7   7   7   7   7   7   7   7   7   7   7",
              "   8"})
           .replace("\r\n", "\r") +
       "\x1A   9   9   9\r\n");
  // A lone CR still ends a line, so slot 1's line gives 7s. The mark 0x1A ends the text, so its
  // "9"s reach no slot.
  EXPECT_EQ(w->Channels[0].RegValue[0], 7);
  EXPECT_EQ(w->Channels[1].RegValue[0], 8);
  // Slot 2's line holds a single number; the rest of its values read as 0.
  EXPECT_EQ(w->Channels[1].RegValue[1], 0);
  EXPECT_EQ(w->Channels[7].RegValue[10], 0);
  EXPECT_EQ(w->Channels[0].RegAddr, SwitchRegAddr);  // the address line is never trusted
  // With no twelfth line, the step set before the load is kept.
  EXPECT_EQ(w->CurrentStep, 5);
  EXPECT_TRUE(controls.PStep[0]->property("marked").toBool());  // slot 2 below step 5 is unchecked

  // Indexes outside the lists choose nothing (4 and 4 then); wide and unaligned numbers
  // read the same (slot 1 takes its missing numbers from the lines after); a thirteenth
  // line and blank lines after line 12 are ignored.
  Load(Lines({"9 9", "0 0 0 0 0 0 0 3", Addr, " 300   1", "", "   0   0   0   0   0   0   0   0   0   0   0", Zeros,
              Zeros, Zeros, Zeros, Zeros, Zeros, Zeros, "12345", "   7", "", ""}));
  // Neither list has an index 9, so both show no choice and the channels keep their earlier
  // counts.
  EXPECT_EQ(controls.EvStepLen->currentIndex(), -1);
  EXPECT_EQ(controls.LoopStep->currentIndex(), -1);
  EXPECT_EQ(w->Channels[4].SamplesPerTake, 4);
  EXPECT_EQ(w->Channels[4].Loops, 4);
  // 300 is kept to 8 bits: 300 − 256 = 44. The blank line gives nothing, so slot 1 takes its next
  // numbers from the zero line that follows.
  EXPECT_EQ(w->Channels[0].RegValue[0], 44);
  // Any nonzero flag, here 3, checks the slot; it is saved as 1, as the next check shows.
  EXPECT_TRUE(controls.SwitCh[7]->isChecked());
  EXPECT_EQ(w->CurrentStep, 12345);
  const QByteArray saved = Saved();
  // An empty choice is saved as -1.
  EXPECT_TRUE(saved.startsWith("  -1  -1\r\n   0   0   0   0   0   0   0   1\r\n")) << saved.toStdString();
  EXPECT_TRUE(saved.endsWith("\r\n12345\r\n"));
  // Exactly twelve CRLFs: the thirteenth line and the trailing blank lines are not saved.
  EXPECT_EQ(saved.count("\r\n"), 12);
}

// Reading stops at "x" with InOutError. The indexes and flags read before it stay applied.
TEST_F(StepAdcTest, ABadNumberIsAnIOErrorAndWhatCameBeforeItStays) {
  WriteAll(File(), Lines({"   4   6", "   1   1   x   0   0   0   0   0"}));
  EXPECT_THROW(w->LoadConfig(File()), InOutError);
  EXPECT_EQ(controls.EvStepLen->currentIndex(), 4);
  EXPECT_EQ(controls.LoopStep->currentIndex(), 6);
  EXPECT_TRUE(controls.SwitCh[1]->isChecked());

  // The folder "no" does not exist, so saving fails, and loading fails instead of writing the
  // defaults.
  QTemporaryDir gone;
  const QString nowhere = gone.filePath("no/StepADC.txt");
  EXPECT_THROW(w->SaveConfig(nowhere), InOutError);
  EXPECT_THROW(w->LoadConfig(nowhere), InOutError);
}

TEST(StepAdcMark, TheMarkedStepNeedsItsSlotAndEveryOneBelow) {
  std::array<bool, SwitchSlots> on{true, true, true, false, true, true, true, true};
  struct Case {
    int32_t step;
    int marked;
  };
  // Slot 3 is unchecked, so steps 3 and 5 mark nothing, while step 2 needs only slots 0 to 2. The
  // steps -1 and 8 fall outside the slots and also give 0.
  for (const Case c : {Case{2, 2}, Case{0, 0}, Case{3, 0}, Case{5, 0}, Case{-1, 0}, Case{8, 0}}) {
    EXPECT_EQ(MarkedStep(on, c.step), c.marked) << c.step;
  }
  on[3] = true;
  // Once slot 3 is checked, every slot up to 7 is on, so step 7 is marked.
  EXPECT_EQ(MarkedStep(on, 7), 7);
}
