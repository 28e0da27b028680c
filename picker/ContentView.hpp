#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "picker/Platform.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printer_lines.hpp"

namespace picker {

// The hand-off files shared with the client and the installer. They are fixed
// by that contract; only tests point them elsewhere.
struct HandOffPaths {
  QString printerListFilePath = QString::fromUtf8(handoff::printerNamesPath);
  QString selectedPrintersFilePath = QString::fromUtf8(handoff::selectedPrinterNamesPath);
  QString doneFlagPath = QString::fromUtf8(handoff::doneFlagPath);
};

// The picker's whole state and every decision it makes: which lines are
// listed, which are chosen, what the alert says, and the files written on
// the way out. It knows nothing of widgets; the window only shows this state
// and calls these operations. Every state change is announced by a signal.
class ContentView : public QObject {
  Q_OBJECT

 public:
  explicit ContentView(Platform& platform, HandOffPaths paths = {}, QObject* parent = nullptr);

  const QString& printerListFilePath() const { return paths_.printerListFilePath; }
  const QString& selectedPrintersFilePath() const { return paths_.selectedPrintersFilePath; }
  const QString& doneFlagPath() const { return paths_.doneFlagPath; }

  // The non-blank lines of the names file, in file order, duplicates kept:
  // how many, the one at `row` (0 <= row < printerCount()) and all of them
  // (a string made for each line).
  qsizetype printerCount() const { return static_cast<qsizetype>(printerSpans_.size()); }
  QString printer(qsizetype row) const;
  QStringList printers() const;

  // The chosen lines, in ascending line order, each once.
  QStringList selection() const;
  bool hasSelection() const { return !selection_.empty(); }
  bool showAlert() const { return showAlert_; }
  const QString& alertMessage() const { return alertMessage_; }

  // True when there are printers and as many chosen lines as listed lines.
  // It compares counts only, so listed duplicates keep it false.
  bool allSelected() const;

  // Row binding of the row at `row` of `printers`: on while its line is
  // chosen; setting it chooses or drops that line, and so every row that
  // lists the same line.
  bool isRowSelected(qsizetype row) const;
  void setRowSelected(qsizetype row, bool selected);

  // Select-all binding: on chooses every listed line, off clears the choice.
  void setAllSelected(bool selected);

  // The user closed the alert.
  void dismissAlert();

  // True once OK or Cancel has finished the picker: the hand-off is made and
  // quitting is under way. From then on the operations below and the two
  // bindings do nothing, so a key or click still queued cannot undo, repeat
  // or contradict the hand-off.
  bool finished() const { return finished_; }

  void loadPrinters();
  void handleOK();
  void handleCancel();

 signals:
  void printersChanged();
  void selectionChanged();
  void alertChanged();

 private:
  void createDoneFlag();
  void raiseAlert(const QString& message);
  void setPrinters(QString text);
  const std::string& printerKey(qsizetype row) const;

  Platform& platform_;
  const HandOffPaths paths_;
  QString printersText_;                // the names file's text as read
  std::vector<handoff::LineSpan> printerSpans_;  // where each listed line sits in it
  // lineKey of each listed line, made when first asked for: a long
  // list then shows without normalising every line first. Empty until then,
  // which no key is, as a listed line is never blank.
  mutable std::vector<std::string> printerKeys_;
  std::map<std::string, QString> selection_;  // lineKey -> line as read
  bool showAlert_ = false;
  QString alertMessage_;
  bool finished_ = false;
};

}  // namespace picker
