// What a finished run comes to: the retry question its result asks, the answer, and the download's
// code for the answer of the runs.
#include "util/download_notify_codes.h"
#include "wizard/download_run_ids.h"
#include "wizard/download_runner.h"
#include "wizard/retry_cancel_dialog.h"

namespace {

// The run's own result for a run without progress; the others are the engine's final codes.
constexpr int kRunTimedOut = -2;

// Codes of the download.
constexpr int kCodeRunLimit = -285;
constexpr int kCodeNotStarted = -296;
constexpr int kCodeCancelled = -286;
constexpr int kCodeNoRequest = -284;
// Answers 6 to 12 give the codes -293 to -287, answers 15 to 17 the codes -600 to -598.
constexpr int kFirstEngineAnswer = 6;
constexpr int kFirstEngineCode = -293;
constexpr int kFirstUpdateAnswer = 15;
constexpr int kFirstUpdateCode = -600;

// A question with the run's result and detail, and the answer without Retry.
int AskOrGiveUp(UINT question, int runResult, int runDetail, int otherwise, int& detail) {
  CString text;
  text.Format(question, runResult, runDetail);
  if (CDownloadRunner::AskRetry(text)) return CDownloadRunner::ANSWER_RETRY;
  detail = runDetail;
  return otherwise;
}

}  // namespace

int CDownloadRunner::AnswerRunResult(int runResult, int runDetail, int& detail) {
  detail = 0;
  switch (runResult) {
    case DLNOTIFY_COMPLETE:
      return ANSWER_DONE;
    case DLNOTIFY_STOPPED:
      return ANSWER_CANCELLED;
    case kRunTimedOut: {
      CString text;
      text.Format(IDS_RETRY_TIMEOUT, runResult);
      return AskRetry(text) ? ANSWER_RETRY : ANSWER_GAVE_UP;
    }
    case DLNOTIFY_SESSION_FAILED:
    case DLNOTIFY_CONNECT_FAILED:
    case DLNOTIFY_UNUSED:
      return AskOrGiveUp(IDS_RETRY_CONNECT, runResult, runDetail, runResult + 1, detail);
    case DLNOTIFY_REQUEST_FAILED:
      return AskOrGiveUp(IDS_RETRY_CONNECT, runResult, runDetail, ANSWER_NO_REQUEST, detail);
    case DLNOTIFY_FILE_FAILED:
    case DLNOTIFY_READ_FAILED:
    case DLNOTIFY_OTHER_FAILED:
      return AskOrGiveUp(IDS_RETRY_DOWNLOAD, runResult, runDetail, runResult + 1, detail);
    case DLNOTIFY_DECODE_FAILED:
    case DLNOTIFY_CREATE_FAILED:
    case DLNOTIFY_WRITE_FAILED:
      return AskOrGiveUp(IDS_RETRY_UPDATE, runResult, runDetail, runResult + 3, detail);
    default:
      return ANSWER_FAILED;
  }
}

int CDownloadRunner::CodeOfAnswer(int answer, int& detail) {
  switch (answer) {
    case ANSWER_DONE:
      return 0;
    case ANSWER_RETRY:
      detail = 0;
      return kCodeRunLimit;
    case ANSWER_FAILED:
      return kCodeNotStarted;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case ANSWER_GAVE_UP:
      return kFirstEngineCode + (answer - kFirstEngineAnswer);
    case ANSWER_CANCELLED:
      detail = 0;
      return kCodeCancelled;
    case ANSWER_NO_REQUEST:
      return kCodeNoRequest;
    case 15:
    case 16:
    case 17:
      detail = 0;
      return kFirstUpdateCode + (answer - kFirstUpdateAnswer);
    default:
      detail = 0;
      return kCodeNotStarted;
  }
}

BOOL CDownloadRunner::AskRetry(LPCSTR message) {
  CRetryCancelDialog dialog(message, nullptr);
  return dialog.DoModal() == IDRETRY;
}

BOOL CDownloadRunner::AskRetry(UINT stringId) {
  CString message;
  message.LoadString(stringId);
  return AskRetry(message);
}
