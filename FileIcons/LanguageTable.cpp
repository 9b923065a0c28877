/*
 * Maps a lower-case file name to a language id, which the icon lookup uses when the theme knows
 * neither the name nor its suffixes. Two tables are written by language, for ease of editing, and
 * inverted() turns each into a hash from name to language at the first call of languageID(). Whole
 * names are asked before extensions, so a special file wins over its general type. The functions
 * here do not fold case: the entries are lower case and the caller must lowercase the name first.
 */
#include "FileIcons/LanguageTable.h"

#include <QHash>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace FileIcons {

namespace {

using Table = std::vector<std::pair<QString, QStringList>>;

// Whole file names, lower case, by language.
const Table& fileNames() {
    static const Table table = {
        {u"makefile"_s, {u"makefile"_s, u"gnumakefile"_s, u"ocamlmakefile"_s}},
        {u"dockerfile"_s, {u"dockerfile"_s, u"containerfile"_s}},
        {u"dockercompose"_s, {u"docker-compose.yml"_s, u"docker-compose.yaml"_s, u"compose.yml"_s, u"compose.yaml"_s}},
        {u"editorconfig"_s, {u".editorconfig"_s}},
        {u"ignore"_s, {u".gitignore"_s, u".npmignore"_s, u".dockerignore"_s, u".eslintignore"_s, u".prettierignore"_s}},
        {u"pip-requirements"_s, {u"requirements.txt"_s, u"constraints.txt"_s}},
        {u"git-commit"_s, {u"commit_editmsg"_s, u"merge_msg"_s}},
        {u"git-rebase"_s, {u"git-rebase-todo"_s}},
        {u"shellscript"_s,
         {u".bashrc"_s, u".bash_profile"_s, u".bash_aliases"_s, u".profile"_s, u".zshrc"_s, u".zprofile"_s,
          u".zshenv"_s, u".zlogin"_s, u".zlogout"_s}},
        {u"ssh_config"_s, {u"ssh_config"_s, u"sshd_config"_s}},
    };
    return table;
}

// Extensions without their full stop, by language; no extension belongs to two.
const Table& extensions() {
    // Only the text after the last full stop is looked up here, so an entry that itself contains a
    // full stop, such as d.ts, would never match. The first member of each row is the id searched
    // for in the theme's languageIds, where case matters; changing its spelling loses the icon
    // that the theme gives that language. Names beginning with a full stop are served too:
    // .gitconfig is in no row of whole names, so it is found here as gitconfig and gives
    // properties.
    static const Table table = {
        {u"javascript"_s, {u"js"_s, u"es6"_s, u"mjs"_s, u"cjs"_s, u"pac"_s}},
        {u"javascriptreact"_s, {u"jsx"_s}},
        {u"typescript"_s, {u"ts"_s, u"cts"_s, u"mts"_s}},
        {u"typescriptreact"_s, {u"tsx"_s}},
        {u"json"_s,
         {u"json"_s, u"bowerrc"_s, u"jscsrc"_s, u"webmanifest"_s, u"har"_s, u"jslintrc"_s, u"jsonld"_s, u"geojson"_s}},
        {u"markdown"_s,
         {u"md"_s, u"mkd"_s, u"mdwn"_s, u"mdown"_s, u"markdown"_s, u"markdn"_s, u"mdtxt"_s, u"mdtext"_s,
          u"workbook"_s}},
        {u"mdx"_s, {u"mdx"_s}},
        {u"html"_s,
         {u"html"_s, u"htm"_s, u"shtml"_s, u"xhtml"_s, u"xht"_s, u"mdoc"_s, u"jsp"_s, u"asp"_s, u"aspx"_s, u"jshtm"_s,
          u"volt"_s, u"ejs"_s, u"rhtml"_s}},
        {u"css"_s, {u"css"_s}},
        {u"less"_s, {u"less"_s}},
        {u"scss"_s, {u"scss"_s}},
        {u"sass"_s, {u"sass"_s}},
        {u"postcss"_s, {u"pcss"_s, u"postcss"_s}},
        {u"styl"_s, {u"styl"_s}},
        {u"python"_s, {u"py"_s, u"rpy"_s, u"pyw"_s, u"cpy"_s, u"gyp"_s, u"gypi"_s, u"pyi"_s, u"ipy"_s, u"pyt"_s}},
        {u"shellscript"_s, {u"sh"_s,         u"bash"_s,     u"bashrc"_s,  u"bash_aliases"_s, u"bash_profile"_s,
                            u"bash_login"_s, u"ebuild"_s,   u"profile"_s, u"bash_logout"_s,  u"zsh"_s,
                            u"zshrc"_s,      u"zprofile"_s, u"zlogin"_s,  u"zlogout"_s,      u"zshenv"_s,
                            u"zsh-theme"_s,  u"ksh"_s,      u"csh"_s,     u"cshrc"_s,        u"tcshrc"_s}},
        {u"powershell"_s, {u"ps1"_s, u"psm1"_s, u"psd1"_s, u"pssc"_s, u"psrc"_s}},
        {u"bat"_s, {u"bat"_s, u"cmd"_s}},
        {u"c"_s, {u"c"_s, u"i"_s}},
        {u"cpp"_s,
         {u"cpp"_s, u"cc"_s, u"cxx"_s, u"c++"_s, u"hpp"_s, u"hh"_s, u"hxx"_s, u"h++"_s, u"h"_s, u"ii"_s, u"ino"_s,
          u"inl"_s, u"ipp"_s, u"ixx"_s, u"tpp"_s, u"txx"_s}},
        {u"objective-c"_s, {u"m"_s}},
        {u"objective-cpp"_s, {u"mm"_s}},
        {u"csharp"_s, {u"cs"_s, u"csx"_s, u"cake"_s}},
        {u"fsharp"_s, {u"fs"_s, u"fsi"_s, u"fsx"_s, u"fsscript"_s}},
        {u"vb"_s, {u"vb"_s, u"brs"_s, u"vbs"_s, u"bas"_s, u"vba"_s}},
        {u"java"_s, {u"java"_s, u"jav"_s}},
        {u"go"_s, {u"go"_s}},
        {u"rust"_s, {u"rs"_s}},
        {u"swift"_s, {u"swift"_s}},
        {u"dart"_s, {u"dart"_s}},
        {u"ruby"_s, {u"rb"_s, u"rbx"_s, u"rjs"_s, u"gemspec"_s, u"rake"_s, u"ru"_s, u"erb"_s, u"podspec"_s, u"rbi"_s}},
        {u"php"_s, {u"php"_s, u"php4"_s, u"php5"_s, u"phtml"_s, u"ctp"_s}},
        {u"lua"_s, {u"lua"_s}},
        {u"perl"_s, {u"pl"_s, u"pm"_s, u"pod"_s, u"t"_s, u"psgi"_s}},
        {u"r"_s, {u"r"_s, u"rhistory"_s, u"rprofile"_s, u"rt"_s}},
        {u"sql"_s, {u"sql"_s, u"dsql"_s}},
        {u"yaml"_s, {u"yaml"_s, u"yml"_s, u"eyaml"_s, u"eyml"_s, u"cff"_s}},
        {u"xml"_s,
         {u"xml"_s,    u"xsd"_s,     u"ascx"_s,    u"atom"_s,   u"axml"_s,   u"bpmn"_s,       u"csl"_s,     u"csproj"_s,
          u"dita"_s,   u"ditamap"_s, u"dtd"_s,     u"ent"_s,    u"fsproj"_s, u"fxml"_s,       u"iml"_s,     u"jmx"_s,
          u"launch"_s, u"menu"_s,    u"mxml"_s,    u"nuspec"_s, u"opml"_s,   u"owl"_s,        u"proj"_s,    u"props"_s,
          u"pubxml"_s, u"rdf"_s,     u"rng"_s,     u"rss"_s,    u"shproj"_s, u"storyboard"_s, u"targets"_s, u"tld"_s,
          u"tmx"_s,    u"vbproj"_s,  u"vcxproj"_s, u"wsdl"_s,   u"wxi"_s,    u"wxl"_s,        u"wxs"_s,     u"xaml"_s,
          u"xbl"_s,    u"xib"_s,     u"xlf"_s,     u"xliff"_s,  u"xpdl"_s,   u"xul"_s}},
        {u"xsl"_s, {u"xsl"_s, u"xslt"_s}},
        {u"properties"_s,
         {u"properties"_s, u"cfg"_s, u"conf"_s, u"directory"_s, u"gitattributes"_s, u"gitconfig"_s, u"gitmodules"_s,
          u"editorconfig"_s, u"repo"_s}},
        {u"ini"_s, {u"ini"_s}},
        {u"dockerfile"_s, {u"dockerfile"_s, u"containerfile"_s}},
        {u"makefile"_s, {u"mak"_s, u"mk"_s}},
        {u"latex"_s, {u"tex"_s, u"ltx"_s, u"ctx"_s}},
        {u"tex"_s, {u"sty"_s, u"cls"_s, u"bbx"_s, u"cbx"_s}},
        {u"haskell"_s, {u"hs"_s}},
        {u"elixir"_s, {u"ex"_s, u"exs"_s}},
        {u"erlang"_s, {u"erl"_s, u"hrl"_s}},
        {u"clojure"_s, {u"clj"_s, u"cljs"_s, u"cljc"_s, u"edn"_s}},
        {u"scala"_s, {u"scala"_s, u"sc"_s}},
        {u"julia"_s, {u"jl"_s}},
        {u"coffeescript"_s, {u"coffee"_s, u"cson"_s, u"iced"_s}},
        {u"crystal"_s, {u"cr"_s}},
        {u"graphql"_s, {u"graphql"_s, u"gql"_s}},
        {u"terraform"_s, {u"tf"_s, u"tfvars"_s}},
        {u"vue"_s, {u"vue"_s}},
        {u"svelte"_s, {u"svelte"_s}},
        {u"nix"_s, {u"nix"_s}},
        {u"pug"_s, {u"pug"_s, u"jade"_s}},
        {u"twig"_s, {u"twig"_s}},
        {u"haml"_s, {u"haml"_s}},
        {u"handlebars"_s, {u"handlebars"_s, u"hbs"_s}},
        {u"razor"_s, {u"cshtml"_s, u"razor"_s}},
        {u"jupyter"_s, {u"ipynb"_s}},
        {u"plaintext"_s, {u"txt"_s}},
        {u"pdf"_s, {u"pdf"_s}},
        {u"csv"_s, {u"csv"_s}},
        {u"tsv"_s, {u"tsv"_s}},
        {u"psv"_s, {u"psv"_s}},
        {u"diff"_s, {u"diff"_s, u"patch"_s, u"rej"_s}},
        {u"log"_s, {u"log"_s}},
    };
    return table;
}

// Each name or extension of a table with its language.
QHash<QString, QString> inverted(const Table& table) {
    // Turns rows into single entries: the row of c with c and i becomes c to c and i to c. A
    // lookup then costs one hash probe instead of a walk through all the rows.
    QHash<QString, QString> byName;
    // insert() replaces an existing entry, so a name listed under two languages would silently go
    // to the later row. As long as each name stands in one row, the order of the rows does not
    // matter.
    for (const auto& [language, names] : table)
        for (const QString& name : names) byName.insert(name, language);
    return byName;
}

}  // namespace

std::optional<QString> languageID(const QString& lowercaseName) {
    // Built at the first call and constant from then on; the language makes the initialization of
    // such statics happen once, even with several threads.
    static const QHash<QString, QString> byFileName = inverted(fileNames());
    static const QHash<QString, QString> byExtension = inverted(extensions());
    // Has to come before the extension: docker-compose.yaml is dockercompose here, while any other
    // .yaml file goes on to yaml.
    if (const auto found = byFileName.constFind(lowercaseName); found != byFileName.constEnd()) return *found;
    // Takes the last full stop only, so index.d.ts is looked up as ts and gives typescript. The
    // longer suffixes are tried by iconID() against the theme, not here.
    const qsizetype dot = lowercaseName.lastIndexOf(u'.');
    // Without this return, the -1 for no full stop would make mid() start at 0 and take the whole
    // name for an extension, so a file called just go or json would pass for source of that
    // language.
    if (dot < 0) return std::nullopt;
    if (const auto found = byExtension.constFind(lowercaseName.mid(dot + 1)); found != byExtension.constEnd())
        return *found;
    // An unknown extension is no error: iconID() answers it with the theme's default file icon.
    return std::nullopt;
}

}  // namespace FileIcons
