#pragma once

#include <QByteArray>
#include <QString>

// A multipart/form-data body, built whole in memory. Names, file names and content types go
// in as given: callers pass only their own constants there.
class MultipartForm {
public:
    explicit MultipartForm(QString boundary) : boundary_(std::move(boundary)) {}

    void addField(const QString& name, const QString& value);
    void addFile(const QString& name, const QString& filename, const QString& contentType, const QByteArray& data);
    void finish();

    const QString& boundary() const { return boundary_; }
    const QByteArray& data() const { return data_; }

private:
    QString boundary_;
    QByteArray data_;
};
