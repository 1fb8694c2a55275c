// The dialogs of the shared-table helpers, behind an interface: the Windows
// build shows the dialog resources 20048 (give up waiting for a lock), 20013
// and 20014 (confirm a deletion; 20014 in touch-screen mode) and 20200 (the
// warning before an integrity pass) from resources/framework_dialogs.rc; the
// Linux build asks on the terminal. Tests install their own answers.
#pragma once

#include <string>
#include <vector>

namespace kx::framework {

// Dialog resource and control numbers.
enum TableDialogIds : int {
  kDlgGiveUp = 20048,
  kDlgConfirmDelete = 20013,
  kDlgConfirmDeleteTouch = 20014,
  kDlgIntegrity = 20200,
  // 20048
  kGiveUpLine1 = 100,
  kGiveUpLine2 = 110,
  kGiveUpLine3 = 120,
  kGiveUpBitmap = 600,
  kGiveUpKeepTrying = 555,
  kGiveUpGiveUp = 556,
  // 20013 / 20014
  kDeleteLine1 = 100,
  kDeleteLine2 = 101,
  kDeleteQuestion = 102,
  kDeleteAdvice = 103,
  kDeleteBitmap = 600,
  kDeleteConfirm = 552,
  kDeleteCancel = 553,
  // 20200
  kIntegrityFirstLine = 90,  // 90 to 95
  kIntegrityAccept = 400,
  kIntegrityCancel = 401,
};

// The fixed texts of the dialogs (Windows-1252).
extern const char* const kDeleteTexts[4];     // controls 100, 101, 102, 103
extern const char* const kIntegrityTexts[6];  // controls 90 to 95

class TableDialogs {
 public:
  virtual ~TableDialogs() = default;
  // 20048 with up to three lines (an empty line is skipped). True when the
  // user gave up; closing the dialog otherwise answers "keep trying".
  virtual bool AskGiveUp(const std::vector<std::string>& lines) = 0;
  // 20013, or 20014 when `touch`. True when the user confirmed.
  virtual bool ConfirmDelete(bool touch) = 0;
  // 20200. True when the user accepted.
  virtual bool AcceptIntegrityPass() = 0;
};

// The system's dialogs. On Linux, without a terminal on standard input, the
// answers are: give up (a wait that nobody can answer must end), do not
// delete, do not run the pass.
TableDialogs* SystemTableDialogs();
// Installs `dialogs` (null: the system's) and returns the previous one (null
// when it was the system's).
TableDialogs* SetTableDialogs(TableDialogs* dialogs);
// The installed dialogs.
TableDialogs* CurrentTableDialogs();

// Shows the wait cursor (on) or the arrow again (off); nothing on Linux.
void ShowWaitCursor(bool on);

// Takes every window message waiting in this thread's queue and dispatches
// it (nothing on Linux).
void PumpPendingMessages();

}  // namespace kx::framework
