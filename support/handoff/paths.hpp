#pragma once

// The four fixed paths through which the fetch run, the picker, the install
// run and whatever waits for the picker hand their data on. They are the
// contract between separate programs, not settings: every program, the
// launcher too, takes them from here.
namespace handoff {

// Written by the fetch run, read by the picker: one display line a printer.
inline constexpr const char* printerNamesPath = "/tmp/installer-printer-names.txt";
// Written by the fetch run, read by the install run: the records as JSON.
inline constexpr const char* printerDataPath = "/tmp/installer-printers.json";
// Written by the picker on OK (removed on Cancel), read by the install run.
inline constexpr const char* selectedPrinterNamesPath = "/tmp/installer-selected-printer-names.txt";
// Written empty by the picker when the user has answered either way.
inline constexpr const char* doneFlagPath = "/tmp/vantrosa-print-selection-done.flag";

}  // namespace handoff
