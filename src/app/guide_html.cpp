// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: the guide's Markdown as HTML for the package, by Qt's own Markdown reader and HTML writer. Each
// heading gets the anchor its text gives on a forge (so that the same links work in the sources and in the HTML), a
// link to a neighbouring .md goes to its .html, and every picture the text shows is copied beside the page; a
// missing one fails the build.
//
// torvalen-guide-html OUTPUT_DIR STYLE.css SOURCE.md...
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>
#include <set>

namespace {

int Fail(const QString& text) {
    std::fprintf(stderr, "torvalen-guide-html: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// GitHub's rule: lower case, punctuation dropped, spaces to hyphens.
QString Slug(const QString& heading) {
    QString slug;
    for (const QChar c : heading.toLower())
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            slug += c;
        else if (c == QLatin1Char(' '))
            slug += QLatin1Char('-');
    return slug;
}

bool Convert(const QString& source, const QString& output, const QByteArray& style, QString* why) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1: %2").arg(source, in.errorString());
        return false;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(in.readAll()));
    QString title;
    std::set<QString> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            if (title.isEmpty())
                title = block.text();
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat anchor;
            anchor.setAnchor(true);
            anchor.setAnchorNames({Slug(block.text())});
            cursor.mergeCharFormat(anchor);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                pictures.insert(format.toImageFormat().name());
            const QString href = format.anchorHref();
            if (!href.isEmpty() && !href.contains(QLatin1Char(':'))) {
                static const QRegularExpression markdown(QStringLiteral("\\.md(#|$)"));
                QString target = href;
                target.replace(markdown, QStringLiteral(".html\\1"));
                if (target != href) {
                    QTextCursor cursor(&document);
                    cursor.setPosition(fragment.position());
                    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                    QTextCharFormat link;
                    link.setAnchorHref(target);
                    cursor.mergeCharFormat(link);
                }
            }
        }
    }
    const QDir from = QFileInfo(source).absoluteDir();
    const QDir to = QFileInfo(output).absoluteDir();
    for (const QString& picture : pictures) {
        if (picture.contains(QLatin1Char(':')) || QDir::isAbsolutePath(picture) ||
            picture.contains(QLatin1String(".."))) {
            *why = QStringLiteral("%1: a picture must lie beside the text: %2").arg(source, picture);
            return false;
        }
        const QString copy = to.filePath(picture);
        to.mkpath(QFileInfo(copy).path());
        QFile::remove(copy);
        if (!QFile::copy(from.filePath(picture), copy)) {
            *why = QStringLiteral("%1 shows %2, which is not there").arg(source, from.filePath(picture));
            return false;
        }
    }

    QString html = document.toHtml();
    // The page's own style instead of the font of the machine that built it.
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")), QStringLiteral("<body>"));
    const bool russian = source.endsWith(QLatin1String(".ru.md"));
    html.replace(QStringLiteral("<html>"),
                 russian ? QStringLiteral("<html lang=\"ru\">") : QStringLiteral("<html lang=\"en\">"));
    html.replace(QStringLiteral("</head>"),
                 QStringLiteral("<title>%1</title>\n<meta name=\"viewport\" content=\"width=device-width, "
                                "initial-scale=1\" />\n<style type=\"text/css\">\n%2</style>\n</head>")
                     .arg(title.toHtmlEscaped(), QString::fromUtf8(style)));
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(html.toUtf8()) < 0 || !out.flush()) {
        *why = QStringLiteral("%1: %2").arg(output, out.errorString());
        return false;
    }
    return true;
}

// Qt's notes on the build machine's session (no runtime folder, say) are none of the build's business.
void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt's text layout wants a platform, and a build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return Fail(QStringLiteral("usage: torvalen-guide-html OUTPUT_DIR STYLE.css SOURCE.md..."));
    const QDir output(arguments[1]);
    if (!output.mkpath(QStringLiteral(".")))
        return Fail(QStringLiteral("cannot make %1").arg(arguments[1]));
    QFile styleFile(arguments[2]);
    if (!styleFile.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: %2").arg(arguments[2], styleFile.errorString()));
    const QByteArray style = styleFile.readAll();
    for (int i = 3; i < arguments.size(); ++i) {
        QString why;
        const QString name = QFileInfo(arguments[i]).completeBaseName() + QStringLiteral(".html");
        if (!Convert(arguments[i], output.filePath(name), style, &why))
            return Fail(why);
    }
    return 0;
}
