// The third-party workbooks (VEX_SHARED_WORKBOOKS_DIR) stay outside the
// repository, so a clone may have none. A test that reads them begins with
// SHARED_WORKBOOKS_OR_SKIP(): without the folder it is skipped, naming the
// folder it looked for; where the folder was asked for explicitly, its absence
// is a failure, so that CI never passes without reading them.
#pragma once

#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace xltest {

inline QString sharedWorkbook(const char* name) {
    return QStringLiteral(VEX_SHARED_WORKBOOKS "/") + QString::fromUtf8(name);
}

inline bool sharedWorkbooksFound() { return QFileInfo(QStringLiteral(VEX_SHARED_WORKBOOKS)).isDir(); }

inline constexpr bool kSharedWorkbooksRequired = VEX_SHARED_WORKBOOKS_REQUIRED != 0;

inline std::string sharedWorkbooksMissing() {
    if (kSharedWorkbooksRequired)
        return "the third-party workbooks were asked for in " VEX_SHARED_WORKBOOKS
               " (VEX_SHARED_WORKBOOKS_DIR), but there is no such folder";
    return "third-party workbooks not found: no folder " VEX_SHARED_WORKBOOKS
           " (lay shared/workbooks beside the clone, or set VEX_SHARED_WORKBOOKS_DIR, to run these tests)";
}

}  // namespace xltest

// Used as a statement at the start of a test body.
#define SHARED_WORKBOOKS_OR_SKIP()                                                                   \
    do {                                                                                             \
        if (!::xltest::sharedWorkbooksFound()) {                                                     \
            if (::xltest::kSharedWorkbooksRequired) FAIL() << ::xltest::sharedWorkbooksMissing();    \
            GTEST_SKIP() << ::xltest::sharedWorkbooksMissing();                                      \
        }                                                                                            \
    } while (false)
