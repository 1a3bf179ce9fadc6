// What the editor's controls and windows see of the plug-in they edit: whether an index names a
// parameter, an edit from the panel with the begin and end around a gesture, and the instance
// lock a window holds while it hands a mouse event to its controls. IPlugBase implements it;
// the controls know nothing else of the plug-in.
//
// Threads: the calls come from the editor's window thread; the lock is the instance's
// recursive lock, the one every host call holds.
#pragma once

#include <mutex>
#include <string>

class IEditTarget {
 public:
  // True when idx names a parameter (an edit to it reaches the parameters and the host).
  virtual bool HasParam(int idx) const = 0;
  // Sets parameter idx from a normalised value, tells the host and the plug-in.
  virtual void SetParameterFromGUI(int idx, double normalizedValue) = 0;
  // Around a mouse gesture on a control bound to parameter idx.
  virtual void BeginInformHostOfParamChange(int idx) = 0;
  virtual void EndInformHostOfParamChange(int idx) = 0;
  // The instance lock.
  virtual std::recursive_mutex& EditLock() const = 0;
  // What the panel's readout shows for parameter idx: its name and value text as the host
  // shows them; "" for no parameter. The caller holds the lock.
  virtual std::string ParamReadout(int idx) const {
    (void)idx;
    return {};
  }
  // The editor scale the user picked from the panel's menu (per cent), 0 while none; the
  // instance keeps it across editor windows.
  virtual int ChosenEditorScale() const { return 0; }
  virtual void SetChosenEditorScale(int percent) { (void)percent; }

 protected:
  IEditTarget() = default;
  IEditTarget(const IEditTarget&) = default;
  IEditTarget& operator=(const IEditTarget&) = default;
  virtual ~IEditTarget() = default;
};
