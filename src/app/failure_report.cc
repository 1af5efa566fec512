#include "app/failure_report.h"

#include <new>
#include <system_error>
#include <vector>

#include "base/interrupt.h"
#include "base/messages.h"
#include "dialogue/file_chooser.h"
#include "dialogue/process_file.h"

namespace brindlecast {

std::string describe_failure(std::exception_ptr failure) {
  std::vector<std::string> chain;
  std::string kind = "unknown failure", description = "(no description)";
  while (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const FailureContext& context) {
      chain.push_back(context.where);
      failure = nullptr;
      try {
        std::rethrow_if_nested(context);
      } catch (...) {
        failure = std::current_exception();
      }
      continue;
    } catch (const Interrupted&) {
      kind = "interrupt";
      description = interrupt_cause();
    } catch (const EndOfInput& e) {
      kind = "end of input";
      description = e.what();
    } catch (const ToolkitError& e) {
      kind = "toolkit failure";
      description = e.what();
    } catch (const std::system_error& e) {
      kind = "system error";
      description = e.what();
    } catch (const std::bad_alloc& e) {
      kind = "out of memory";
      description = e.what();
    } catch (const std::exception& e) {
      kind = "failure";
      description = e.what();
    } catch (...) {
    }
    break;
  }
  std::string report = std::string(messages::kStoppedByFailure) + "\n";
  report += "  kind: " + kind + "\n";
  report += "  description: " + description + "\n";
  if (!chain.empty()) {
    report += "  where:";
    for (size_t i = 0; i < chain.size(); ++i)
      report += (i == 0 ? " " : " > ") + chain[i];
    report += "\n";
  }
  return report;
}

}  // namespace brindlecast
