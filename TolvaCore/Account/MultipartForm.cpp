/*
 * Builds the body by appending parts, each opened by a "--boundary" line and ended by CRLF;
 * finish() must come once, after the last part, because its "--boundary--" line closes the body.
 */
#include "TolvaCore/Account/MultipartForm.h"

void MultipartForm::addField(const QString& name, const QString& value) {
    data_ += "--" + boundary_.toUtf8() + "\r\ncontent-disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n" +
             value.toUtf8() + "\r\n";
}

void MultipartForm::addFile(const QString& name, const QString& filename, const QString& contentType,
                            const QByteArray& data) {
    // The bytes go in unescaped, so the boundary must not occur in them.
    data_ += "--" + boundary_.toUtf8() + "\r\ncontent-disposition: form-data; name=\"" + name.toUtf8() +
             "\"; filename=\"" + filename.toUtf8() + "\"\r\ncontent-type: " + contentType.toUtf8() + "\r\n\r\n" + data +
             "\r\n";
}

void MultipartForm::finish() { data_ += "--" + boundary_.toUtf8() + "--\r\n"; }
