#pragma once

#include <QByteArray>
#include <QList>

// A fast-import stream of a history with merges: `count` commits on main, where every 25th
// merges a topic branch of two commits and every 500th is an octopus of three topics; the
// topics reuse 30 branch names, every 1000th commit of main gets a tag, and the authors
// take turns among seven names.
inline QByteArray historyStream(int count) {
    QByteArray stream;
    int mark = 0, time = 1600000000;
    const auto data = [](const QByteArray& bytes) {
        return "data " + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
    };
    const auto commit = [&](const QByteArray& ref, const QByteArray& message, const QList<int>& parents) {
        ++mark;
        time += 37;
        static const char* authors[] = {"Ann Lee", "Bo Chen", "Cy Park", "Di Wu", "Ed Kim", "Flo Diaz", "Gus Moe"};
        const QByteArray stamp = QByteArray::number(time) + " +0000\n";
        stream += "commit " + ref + "\nmark :" + QByteArray::number(mark) + "\nauthor " + authors[mark % 7] +
                  " <dev@tolva.invalid> " + stamp + "committer Tolva Tests <tests@tolva.invalid> " + stamp +
                  data(message);
        for (int index = 0; index < parents.size(); ++index)
            stream += (index == 0 ? "from :" : "merge :") + QByteArray::number(parents[index]) + '\n';
        stream += "M 100644 inline " + ref.mid(11).replace('/', '_') + '\n' + data(QByteArray::number(mark) + '\n');
        return mark;
    };
    int main = 0, topics = 0;
    for (int index = 0; index < count; ++index) {
        const QByteArray subject = "Change " + QByteArray::number(index) + " of the history";
        const bool octopus = index % 500 == 499, merge = index % 25 == 24;
        QList<int> parents;
        if (main) parents << main;
        if (main && (merge || octopus)) {
            for (int topic = 0; topic < (octopus ? 3 : 1); ++topic) {
                const QByteArray ref = "refs/heads/topic/" + QByteArray::number(topics++ % 30);
                const int first = commit(ref, "Topic work " + QByteArray::number(index), {main});
                parents << commit(ref, "More topic work " + QByteArray::number(index), {first});
            }
        }
        main = commit("refs/heads/main", subject, parents);
        if (index % 1000 == 999)
            stream +=
                "reset refs/tags/v" + QByteArray::number(index / 1000) + "\nfrom :" + QByteArray::number(main) + '\n';
    }
    return stream;
}
