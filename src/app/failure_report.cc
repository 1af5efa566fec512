/*
 * Turns a failure into the report that ends the program: describe_failure peels off FailureContext
 * wrappers, collecting each one's step outermost first, then names the kind and description of the
 * innermost exception and formats all of it through the messages helpers.
 */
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
  std::string kind = messages::kUnknownFailure, description = messages::kNoDescription;
  while (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const FailureContext& context) {
      chain.push_back(context.where);
      // Cleared first, so a context with nothing nested inside ends the loop with the unknown kind
      // and no description.
      failure = nullptr;
      try {
        std::rethrow_if_nested(context);
      } catch (...) {
        failure = std::current_exception();
      }
      // Goes round again on the nested exception; every other clause falls through to the break,
      // so only contexts are unwrapped.
      continue;
    } catch (const Interrupted&) {
      kind = messages::kInterruptFailure;
      description = interrupt_cause();
    } catch (const EndOfInput& e) {
      kind = messages::kEndOfInputFailure;
      description = e.what();
    } catch (const ToolkitError& e) {
      kind = messages::kToolkitFailure;
      description = e.what();
    } catch (const std::system_error& e) {
      kind = messages::kSystemError;
      description = e.what();
    } catch (const std::bad_alloc& e) {
      kind = messages::kOutOfMemory;
      description = e.what();
    } catch (const std::exception& e) {
      // Reached only after the more specific kinds above; a thrown value of any other type keeps
      // the default kind and description.
      kind = messages::kOtherFailure;
      description = e.what();
    } catch (...) {
    }
    break;
  }
  std::string report = std::string(messages::kStoppedByFailure) + "\n";
  report += messages::report_kind(kind);
  report += messages::report_description(description);
  if (!chain.empty()) {
    report += messages::kReportWhere;
    for (size_t i = 0; i < chain.size(); ++i) {
      // The first step takes a different lead-in from those after it.
      report += i == 0 ? messages::kReportFirstStep : messages::kReportNextStep;
      report += chain[i];
    }
    report += "\n";
  }
  return report;
}

}  // namespace brindlecast
