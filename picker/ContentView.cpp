/*
 * Keeps the lines a user can choose from, the choice made so far and the files that hand the
 * result over. Loading cuts the text it has read into spans, and a row's line and key are worked
 * out from those spans on demand. The choice is a map from key to line, so rows with equal keys
 * share one entry. OK, once its file is written, and Cancel both set finished_, write the done
 * flag and ask the platform to quit. From then on loading, choosing, OK and Cancel return at once.
 */
#include "picker/ContentView.hpp"

#include <utility>

namespace picker {

ContentView::ContentView(Platform& platform, HandOffPaths paths, QObject* parent)
    : QObject(parent), platform_(platform), paths_(std::move(paths)) {}

QString ContentView::printer(qsizetype row) const {
  const handoff::LineSpan& span = printerSpans_[static_cast<size_t>(row)];
  return printersText_.sliced(span.start, span.length);
}

QStringList ContentView::printers() const {
  QStringList lines;
  lines.reserve(printerCount());
  for (qsizetype row = 0; row < printerCount(); ++row) lines.append(printer(row));
  return lines;
}

QStringList ContentView::selection() const {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(selection_.size()));
  for (const auto& [key, line] : selection_) lines.append(line);
  return lines;
}

bool ContentView::allSelected() const {
  return printerCount() > 0 && static_cast<qsizetype>(selection_.size()) == printerCount();
}

bool ContentView::isRowSelected(qsizetype row) const {
  if (row < 0 || row >= printerCount()) return false;
  return selection_.contains(printerKey(row));
}

void ContentView::setRowSelected(qsizetype row, bool selected) {
  if (finished_ || row < 0 || row >= printerCount()) return;
  const std::string& key = printerKey(row);
  if (selected) {
    // The first line chosen under a key stays; choosing another row with the same key changes
    // nothing in the map.
    selection_.try_emplace(key, printer(row));
  } else {
    selection_.erase(key);
  }
  emit selectionChanged();
}

void ContentView::setAllSelected(bool selected) {
  if (finished_) return;
  selection_.clear();
  if (selected) {
    for (qsizetype row = 0; row < printerCount(); ++row) {
      selection_.try_emplace(printerKey(row), printer(row));
    }
  }
  emit selectionChanged();
}

void ContentView::dismissAlert() {
  showAlert_ = false;
  emit alertChanged();
}

void ContentView::raiseAlert(const QString& message) {
  alertMessage_ = message;
  showAlert_ = true;
  emit alertChanged();
}

void ContentView::setPrinters(QString text) {
  printersText_ = std::move(text);
  // The spans are offsets into printersText_, so the text is stored before they are cut. The keys
  // are emptied along with them, so that no row keeps a key from an earlier list.
  printerSpans_ = handoff::printerLineSpans(printersText_);
  printerKeys_.assign(printerSpans_.size(), std::string());
  emit printersChanged();
}

const std::string& ContentView::printerKey(qsizetype row) const {
  std::string& key = printerKeys_[static_cast<size_t>(row)];
  if (key.empty()) key = handoff::lineKey(printer(row));
  return key;
}

void ContentView::loadPrinters() {
  if (finished_) return;
  if (!platform_.exists(paths_.printerListFilePath)) {
    raiseAlert(QStringLiteral("Could not find printer list file."));
    return;
  }
  const errors::Result<QString> text = platform_.readText(paths_.printerListFilePath);
  if (!text) {
    // A failed read empties the list, whereas a file that does not exist leaves the list as it
    // was.
    setPrinters(QString());
    raiseAlert(QStringLiteral("Error loading printers from file"));
    return;
  }
  setPrinters(*text);
  if (printerCount() == 0) raiseAlert(QStringLiteral("Could not find any printers for selection."));
}

void ContentView::handleOK() {
  if (finished_) return;
  if (selection_.empty()) {
    raiseAlert(QStringLiteral("No printers selected. Please select at least one printer."));
    return;
  }
  const QString content = handoff::joinSelection(selection());
  if (!platform_.writeAtomically(paths_.selectedPrintersFilePath, content)) {
    raiseAlert(QStringLiteral("Error writing selected printers to selected file."));
    return;
  }
  // Set before quitting, so that a close event on the way out meets handleCancel's early return
  // and does not remove the file just written.
  finished_ = true;
  createDoneFlag();
  platform_.quit();
}

void ContentView::handleCancel() {
  if (finished_) return;
  finished_ = true;
  const QString& path = paths_.selectedPrintersFilePath;
  // The removal is tried before the flag is written, so that a reader woken by the flag does not
  // take an old choice for a new one. A failure is only printed, and the picker still ends.
  if (platform_.exists(path)) {
    const errors::Status removed = platform_.remove(path);
    if (removed) {
      platform_.printLine(QStringLiteral("Selected printers file removed on cancel: ") + path);
    } else {
      platform_.printLine(QStringLiteral("Error removing selected printers file on cancel at '") + path +
                          QStringLiteral("': ") + QString::fromStdString(removed.error().message()));
    }
  }
  createDoneFlag();
  platform_.quit();
}

void ContentView::createDoneFlag() {
  const QString& path = paths_.doneFlagPath;
  // The flag is an empty file: its being there is the whole message.
  const errors::Status written = platform_.writeAtomically(path, QString());
  if (written) {
    platform_.printLine(QStringLiteral("Done flag created at: ") + path);
  } else {
    platform_.printLine(QStringLiteral("CRITICAL ERROR: Could not write done flag at '") + path +
                        QStringLiteral("': ") + QString::fromStdString(written.error().message()));
  }
}

}  // namespace picker
