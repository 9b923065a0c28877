#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "TolvaCore/Project.h"

#include <QString>

class DocumentView;
class RootView;

namespace Platform {
class UserDefaults;
}

// The document views of a window's detail column: each over its project's host and changes,
// in the appearance's code theme, with the diff layout the defaults keep.
class DetailDocuments {
public:
    DetailDocuments(RootView& root, Platform::UserDefaults& defaults);

    DocumentView* make(const OpenDocument& document, const Project& project) const;
    // What decides whether a shown document's view is made again.
    QString key(const OpenDocument& document, const Project& project) const;
    // Hands a kept document view its new inputs.
    void update(DocumentView& view, const OpenDocument& document, const Project& project) const;

private:
    RootView& root_;
    Platform::UserDefaults& defaults_;
};
