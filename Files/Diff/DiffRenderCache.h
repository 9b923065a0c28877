#pragma once

#include "Files/Diff/DiffDocumentLoader.h"
#include "Files/Diff/DiffPresentation.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

// What a diff's rendering is made from; a rendering is rebuilt only for a new key.
struct DiffRenderKey {
    QUuid loaded;
    QSet<QString> expanded;
    std::vector<DiffPresentation::Card> cards;
    CodeTheme theme;
    DiffLayout layout;
    friend bool operator==(const DiffRenderKey&, const DiffRenderKey&) = default;
};

// The last rendering of a diff document: the rows, and the text of the layout in effect
// (the other layout's texts stay as they were).
class DiffRenderCache {
public:
    // Whether it was rebuilt.
    bool update(const DiffRenderKey& key, const LoadedDiff& loaded);

    const std::optional<DiffRenderKey>& key() const { return key_; }
    const DiffPresentation& presentation() const { return presentation_; }
    const AttributedCode& inlineText() const { return inline_; }
    const std::vector<DiffPresentation::Line>& left() const { return left_; }
    const std::vector<DiffPresentation::Line>& right() const { return right_; }
    const AttributedCode& leftText() const { return leftText_; }
    const AttributedCode& rightText() const { return rightText_; }

private:
    std::optional<DiffRenderKey> key_;
    DiffPresentation presentation_;
    AttributedCode inline_;
    std::vector<DiffPresentation::Line> left_, right_;
    AttributedCode leftText_, rightText_;
};
