#include <QApplication>

#include "picker/ContentView.hpp"
#include "picker/ContentViewWindow.hpp"
#include "picker/SystemPlatform.hpp"

namespace picker {

// The picker application: one window showing one ContentView over the fixed
// hand-off files. Nothing is read or written before the window is shown; the
// process ends through OK or Cancel (exit status 0). Closing the window is
// Cancel; quitting in any other way (a signal, say) writes nothing.
class queue_pickerApp {
 public:
  queue_pickerApp(int& argc, char** argv) : application_(argc, argv), contentView_(platform_), window_(contentView_) {}

  int run() {
    window_.show();
    return QApplication::exec();
  }

 private:
  QApplication application_;
  SystemPlatform platform_;
  ContentView contentView_;
  ContentViewWindow window_;
};

}  // namespace picker

int main(int argc, char** argv) {
  picker::queue_pickerApp app(argc, argv);
  return app.run();
}
