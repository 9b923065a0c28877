#include "server/daemon/session_host.h"

#include "server/daemon/answer_keys.h"
#include "server/control/handlers.h"
#include "server/hooks/agent_title.h"
#include "server/daemon/registry.h"

namespace server {
namespace {

class RegistryHost final : public session::SessionHost {
public:
    explicit RegistryHost(std::shared_ptr<ServerState> state) : state_(std::move(state)) {}

    void title_changed(const std::string& session, std::optional<std::string> title) override {
        update_session_title(*state_, session, std::move(title));
        // The conversation title is read from the agent's files: not on the session's loop.
        runtime::Runtime::current().blocking_pool().post(
            {}, [state = state_, session] { refresh_agent_title(*state, session); });
    }
    void directory_changed(const std::string& session, std::string path) override {
        update_session_directory(*state_, session, std::move(path));
    }
    void foreground_changed(const std::string& session, std::optional<std::int32_t> pid,
                            std::optional<protocol::ProcessInfo> process) override {
        update_session_foreground(*state_, session, pid, std::move(process));
    }
    void driver_changed(const std::string& session, std::optional<std::string> device, bool kept) override {
        update_session_driver(*state_, session, std::move(device), kept);
    }
    void progress_changed(const std::string& session, bool active) override {
        emit_session_signal(*state_, session, active);
    }
    void session_ended(const std::string& session, std::optional<std::int32_t> status) override {
        record_session_exit(*state_, session, status);
    }
    void prompt_answered(const std::string& prompt_id, std::optional<std::string> error) override {
        publish_prompted(*state_, prompt_id, std::move(error));
    }
    void key_typed(const std::string& session, const std::string& bytes) override {
        session::note_user_answer(*state_, session, bytes);
    }
    bool keep_phone_size() override {
        network::Lock lock(state_->network.mutex);
        auto config = network::load_config(state_->network);
        return config && (*config)->keep_phone_size;
    }
    runtime::OutputBudget& output_budget() override { return *state_->output_budget; }

private:
    std::shared_ptr<ServerState> state_;
};

}  // namespace

std::shared_ptr<session::SessionHost> registry_host(std::shared_ptr<ServerState> state) {
    return std::make_shared<RegistryHost>(std::move(state));
}

}  // namespace server
