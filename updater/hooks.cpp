/*
 * Implements the updater's host hooks, where one shared reference to the progress dialog, kept in
 * a function-local static, backs OWND, ProgressDialog and ProgressDialogRuns. The other hooks
 * answer a fixed text or an empty Value. InstallHostHooks binds each function to its framework
 * name through a lambda that takes its arguments from the call's list with Arg. OWND answers the
 * dialog only between RegisterProgressDialog and UnregisterProgressDialog.
 */
#include "updater/hooks.h"

#include <memory>

#include "base/cp1252.h"
#include "base/number_text.h"
#include "base/value_text.h"
#include "framework/host_hooks.h"
#include "gui/dialog.h"

namespace kx::updater {
namespace {

// A function-local static, so the reference is built on first use and is empty until a dialog is
// registered.
std::shared_ptr<ProgressDialogRef>& Registered() {
  static std::shared_ptr<ProgressDialogRef> ref;
  return ref;
}

// An argument the caller left out reads as an empty Value, so a hook called with too few arguments
// still gets both of its parameters.
const Value& Arg(const ValueList& args, size_t i) {
  static const Value nothing;
  return i < args.size() ? args[i] : nothing;
}

}  // namespace

void RegisterProgressDialog(gui::Dialog* dialog) {
  // A null dialog clears the registration, just as UnregisterProgressDialog does.
  Registered() = dialog ? std::make_shared<ProgressDialogRef>(dialog) : nullptr;
}

void UnregisterProgressDialog() { Registered() = nullptr; }

gui::Dialog* ProgressDialog() { return Registered() ? Registered()->dialog() : nullptr; }

bool ProgressDialogRuns() {
  gui::Dialog* dialog = ProgressDialog();
  return dialog != nullptr && dialog->IsOpen();
}

Value OWND() { return Registered() ? Value::FromObject(Registered()) : Value(); }
Value PRODUCT() { return Value::Text("ZELBAR"); }
Value APPMAINEXENAME() { return Value::Text("ZELBARW.EXE"); }
Value INDEXEXT() { return Value::Text(".CDX"); }

Value TI_COMPARE(const Value& x, const Value& y) {
  if (x.IsText()) {
    std::string other = y.IsText() ? y.text() : GeneralText(y);
    // Blanks and letter case are ignored only when x is text, so " abc " against "ABC" is true.
    return Value::Logical(Upper(Trim(x.text())) == Upper(Trim(other)));
  }
  if (x.IsNumber()) {
    double other = y.IsNumber() ? y.number() : TextToNumber(GeneralText(y));
    return Value::Logical(x.number() == other);
  }
  return Value::Logical(x == y);
}

Value AINDEXCHAIN() { return Value(); }
Value KX_ACONFIG() { return Value(); }
Value LSWLOGO(const Value&, const Value&) { return Value(); }
Value WL_AWLIST() { return Value(); }

void InstallHostHooks() {
  using framework::SetHostHook;
  SetHostHook("OWND", [](const ValueList&) { return OWND(); });
  SetHostHook("__PRODUCT", [](const ValueList&) { return PRODUCT(); });
  SetHostHook("APPMAINEXENAME", [](const ValueList&) { return APPMAINEXENAME(); });
  SetHostHook("INDEXEXT", [](const ValueList&) { return INDEXEXT(); });
  SetHostHook("TI_COMPARE", [](const ValueList& a) { return TI_COMPARE(Arg(a, 0), Arg(a, 1)); });
  SetHostHook("AINDEXCHAIN", [](const ValueList&) { return AINDEXCHAIN(); });
  SetHostHook("KX_ACONFIG", [](const ValueList&) { return KX_ACONFIG(); });
  SetHostHook("LSWLOGO", [](const ValueList& a) { return LSWLOGO(Arg(a, 0), Arg(a, 1)); });
  SetHostHook("WL_AWLIST", [](const ValueList&) { return WL_AWLIST(); });
}

}  // namespace kx::updater
