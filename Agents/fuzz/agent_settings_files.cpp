// An agent's settings file is whatever the user or another program left there: parsing any
// bytes must give an error inside the data or a value that prints back to itself, and our
// edits on that value, or on the same bytes read as TOML, must not fail.

#include "Agents/Setup/AgentHooksConfig.h"
#include "Agents/Setup/HooksFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const AgentHooksConfig& config = AgentHooksConfig::droid();

    const QString text = QString::fromUtf8(bytes);
    (void)config.tomlInstallState(text);
    (void)AgentHooksConfig::removingBlock(config.installingBlock(text));

    const auto document = HooksFile::Document::parse(bytes);
    if (!document) {
        if (document.error().offset < 0 || document.error().offset > bytes.size()) std::abort();
        return 0;
    }
    const auto again = JSONValue::parse(document->rendered());
    if (!again || !(*again == document->value)) std::abort();
    (void)config.installState(document->value);
    if (const auto withOurs = config.installing(document->value)) (void)AgentHooksConfig::removingHooks(*withOurs);
    return 0;
}
