#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A window's change handlers in their fixed order. A change marks the handlers whose watched
// value it may move; a pass re-reads the marked ones in their order and runs those whose
// value changed. The first pass reads every handler and runs only those that take the
// initial value. Main thread only.
class ChangeHandlers {
public:
    // A handler after those added before it; `initial`: it also runs at the first pass.
    template <class T>
    void add(int number, bool initial, std::function<T()> read, std::function<void(const T& old, const T& now)> act) {
        auto handler = std::make_unique<Typed<T>>();
        handler->number = number;
        handler->initial = initial;
        handler->read = std::move(read);
        handler->act = std::move(act);
        handlers_.push_back(std::move(handler));
    }
    void mark(int number);
    void markAll();
    // The numbers of the handlers that ran, in order. A handler marked while the pass runs
    // runs in it when it comes later, else in the next pass.
    QList<int> run();

private:
    struct Handler {
        virtual ~Handler() = default;
        // Whether it ran.
        virtual bool evaluate(bool first) = 0;
        int number = 0;
        bool initial = false;
        bool marked = true;
    };
    template <class T>
    struct Typed final : Handler {
        std::function<T()> read;
        std::function<void(const T& old, const T& now)> act;
        std::optional<T> last;

        bool evaluate(bool first) override {
            T now = read();
            if (first) {
                last = std::move(now);
                if (!initial) return false;
                act(*last, *last);
                return true;
            }
            if (now == *last) return false;
            T old = std::exchange(*last, std::move(now));
            act(old, *last);
            return true;
        }
    };

    std::vector<std::unique_ptr<Handler>> handlers_;
    bool hasRun_ = false;
};
