/*
 * Builds the text id of the open git dialog by visiting its variant: a word for the case, the
 * project's id and, where the case has data, that data, joined by colons.
 */
#include "Files/SourceControl/GitDialog.h"

namespace {

// Merges the call operators of several lambdas into one overload set for std::visit. There is no
// catch-all, so a new variant case doesn't compile until id() handles it.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

}  // namespace

QString GitDialog::id() const {
    const QString project = this->project.id.toString(QUuid::WithoutBraces).toUpper();
    const auto with = [&](const char* kind, const QString& data) {
        return QString::fromUtf8(kind) + u':' + project + u':' + data;
    };
    return std::visit(
        Overloaded{
            [&](const Push&) { return QStringLiteral("push:") + project; },
            [&](const Update&) { return QStringLiteral("update:") + project; },
            [&](const Rollback& rollback) {
                QStringList paths;
                for (const LocalChange& change : rollback.changes) paths.append(change.path);
                return with("rollback", paths.join(u'|'));
            },
            [&](const NewBranch& branch) { return with("branch", branch.start.value_or(QStringLiteral("HEAD"))); },
            [&](const NewTag& tag) { return with("tag", tag.commit.hash); },
            [&](const Reset& reset) { return with("reset", reset.commit.hash); },
            [&](const Reword& reword) { return with("reword", reword.commit.hash); },
            [&](const CheckoutRevision&) { return QStringLiteral("checkout:") + project; },
            [&](const SmartCheckout& checkout) { return with("smart", checkout.name); },
            [&](const RenameBranch& rename) { return with("rename", rename.branch.refname); },
            [&](const DeleteBranch& deletion) {
                // Force is part of the id, so a plain delete of refs/heads/old ends in "old:false"
                // and the dialog that returns for an unmerged branch in "old:true": two different
                // dialogs.
                return with("delete", deletion.branch.refname + u':' +
                                          (deletion.force ? QStringLiteral("true") : QStringLiteral("false")));
            },
        },
        shown);
}
