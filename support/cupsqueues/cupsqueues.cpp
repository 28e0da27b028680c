#include "support/cupsqueues/cupsqueues.hpp"

#include <cups/cups.h>
#include <strings.h>

#include <memory>

namespace cupsqueues {
namespace {

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// A prompt on the terminal would block an unattended run; every request
// made here needs no credentials.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

std::string textOf(ipp_attribute_t* attribute) {
  const char* text = ippGetString(attribute, 0, nullptr);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

errors::Result<std::vector<Queue>> List() {
  cupsSetPasswordCB2(noPassword, nullptr);
  // The library keeps the server and its connection from its first request;
  // this takes them from the environment as it is now.
  cupsSetServer(nullptr);
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const wanted[] = {"printer-name", "device-uri"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(wanted)), nullptr, wanted);
  // cupsDoRequest takes the request and frees it.
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  const ipp_status_t status = cupsLastError();
  // The scheduler answers a list with no entries as "not found".
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return std::vector<Queue>{};
  if (response == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
    std::string message = std::string("cannot list the print queues: ") + cupsLastErrorString();
    // The library's words for a failed connection are the system's errno
    // text (EBADF's, as it gives up on its socket); its status is what says so.
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
      return errors::fail(errors::Error::wrap(std::move(message), ErrSchedulerUnreachable));
    }
    return errors::fail(std::move(message));
  }

  std::vector<Queue> queues;
  Queue current;
  auto finish = [&] {
    if (!current.name.empty()) queues.push_back(std::move(current));
    current = Queue{};
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute != nullptr;
       attribute = ippNextAttribute(response.get())) {
    const char* name = ippGetName(attribute);
    if (name == nullptr) {
      finish();  // a separator between two printers' groups
      continue;
    }
    if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER) continue;
    const std::string_view key(name);
    if (key == "printer-name") current.name = textOf(attribute);
    if (key == "device-uri") current.deviceUri = textOf(attribute);
  }
  finish();
  return queues;
}

const Queue* Find(const std::vector<Queue>& queues, std::string_view name) {
  for (const Queue& queue : queues) {
    if (queue.name.size() == name.size() && strncasecmp(queue.name.data(), name.data(), name.size()) == 0) {
      return &queue;
    }
  }
  return nullptr;
}

}  // namespace cupsqueues
