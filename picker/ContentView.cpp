#include "picker/ContentView.hpp"

#include <utility>

#include "picker/PrinterLines.hpp"

namespace picker {

ContentView::ContentView(Platform& platform, HandOffPaths paths, QObject* parent)
    : QObject(parent), platform_(platform), paths_(std::move(paths)) {}

QStringList ContentView::selection() const {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(selection_.size()));
  for (const auto& [key, line] : selection_) lines.append(line);
  return lines;
}

bool ContentView::allSelected() const {
  return !printers_.isEmpty() && static_cast<qsizetype>(selection_.size()) == printers_.size();
}

bool ContentView::isRowSelected(qsizetype row) const {
  if (row < 0 || row >= printers_.size()) return false;
  return selection_.contains(printerKey(row));
}

void ContentView::setRowSelected(qsizetype row, bool selected) {
  if (row < 0 || row >= printers_.size()) return;
  const std::string& key = printerKey(row);
  if (selected) {
    selection_.try_emplace(key, printers_[row]);
  } else {
    selection_.erase(key);
  }
  emit selectionChanged();
}

void ContentView::setAllSelected(bool selected) {
  selection_.clear();
  if (selected) {
    for (qsizetype row = 0; row < printers_.size(); ++row) {
      selection_.try_emplace(printerKey(row), printers_[row]);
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

void ContentView::setPrinters(QStringList printers) {
  printers_ = std::move(printers);
  printerKeys_.assign(static_cast<size_t>(printers_.size()), std::string());
  emit printersChanged();
}

const std::string& ContentView::printerKey(qsizetype row) const {
  std::string& key = printerKeys_[static_cast<size_t>(row)];
  if (key.empty()) key = lineKey(printers_[row]);
  return key;
}

void ContentView::loadPrinters() {
  if (!platform_.exists(paths_.printerListFilePath)) {
    raiseAlert(QStringLiteral("Could not find printer list file."));
    return;
  }
  const errors::Result<QString> text = platform_.readText(paths_.printerListFilePath);
  if (!text) {
    setPrinters({});
    raiseAlert(QStringLiteral("Error loading printers from file"));
    return;
  }
  setPrinters(splitPrinterLines(*text));
  if (printers_.isEmpty()) raiseAlert(QStringLiteral("Could not find any printers for selection."));
}

void ContentView::handleOK() {
  if (selection_.empty()) {
    raiseAlert(QStringLiteral("No printers selected. Please select at least one printer."));
    return;
  }
  const QString content = selection().join(u'\n');
  if (!platform_.writeAtomically(paths_.selectedPrintersFilePath, content)) {
    raiseAlert(QStringLiteral("Error writing selected printers to selected file."));
    return;
  }
  createDoneFlag();
  platform_.quit();
}

void ContentView::handleCancel() {
  const QString& path = paths_.selectedPrintersFilePath;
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
  const errors::Status written = platform_.writeAtomically(path, QString());
  if (written) {
    platform_.printLine(QStringLiteral("Done flag created at: ") + path);
  } else {
    platform_.printLine(QStringLiteral("CRITICAL ERROR: Could not write done flag at '") + path +
                        QStringLiteral("': ") + QString::fromStdString(written.error().message()));
  }
}

}  // namespace picker
