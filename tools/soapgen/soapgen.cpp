// Writes the C++ classes, enumerations, arrays, port types and per-module registration of a SOAP
// type model from its model file. Usage: soapgen MODEL GENERATED_ROOT (files go to ROOT/DIR of the
// output line)
// Output, for the model's output name N (e.g. registers/IszrModel): N.h including every module's
// header, NModules.h and NModules.cpp with the module table, and per module line N_<unit>.h and N_<unit>.cpp
// (the types only that module holds, its port type and its registration) and N_<unit>_shared.h
// and N_<unit>_shared.cpp (the types it shares with later modules). A module's header includes
// shared units only, never another module's, so a change to the types of one module alone
// rebuilds that module only (and what includes N.h).
//
// The model file is line-oriented; a line that starts with a blank continues the previous one and
// '#' starts a comment line. Rows use the columns of the model's tables, separated by '|':
//   namespace ABBR "URI"
//   pattern NAME "URI with {}"                (NAME(X) in a namespace column stands for the URI, X at {};
//                                              the pattern svc gives each operation's service namespace)
//   output DIR/NAME                           (include directory and base name of the files written)
//   startup FUNCTION "HEADER"                 (called by every port-type method before the first call)
//   operation-prefix PREFIX                   (an operation's module is its name without the prefix)
//   module SHORT UNITNAME                       (in registration order)
//   operation NAME | PORTTYPE | {GUID} | ARG: TYPE | RESULT or none | OPTIONS | action "X" or no action [| info TEXT]
//   simple NAME | "XML" (NS) | KIND | MODULES [| unregistered in M, ...]
//   enum NAME | "XML" (NS) | ID ["WIRE"], ... | MODULES
//   array NAME | "XML" (NS) | ITEMTYPE | MODULES
//   class NAME | BASE | "XML" (NS) | FIELD: TYPE [FLAGS]; ... or (none) | MODULES [| literal]
//   basetype KIND | "XML" (NS) | MODULES
//   alias NAME = MODULE TYPE | MODULES          (the modules hold MODULE's TYPE under NAME)
// NS is an abbreviation or PATTERN(X); MODULES is "all", "all but A, B" or "A, B".
//   rename MODULE | CPPNAME = MODELNAME, ...  (the module's namespace calls the row MODELNAME CPPNAME)
// A row stands for one definition per distinct set of types it refers to: a row whose field types
// resolve to different definitions in different modules becomes one C++ definition per variant,
// homed in the namespace of the first module that holds it. Types may refer to each other and to
// themselves: object fields are owned pointers, so any nesting compiles.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool startsWith(const std::string &s, const std::string &p)
{
    return s.compare(0, p.size(), p) == 0;
}

// Splits on sep outside double quotes and brackets.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    int depth = 0;
    for (char c : s) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == '[' || c == '('))
            ++depth;
        if (!quoted && (c == ']' || c == ')'))
            --depth;
        if (c == sep && !quoted && depth == 0) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(trim(cur));
    return out;
}

bool isIdentifier(const std::string &s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string unquote(const std::string &s, int line)
{
    const std::string t = trim(s);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"')
        throw ModelError("line " + std::to_string(line) + ": expected a quoted text: " + t);
    return t.substr(1, t.size() - 2);
}

// A C++ string literal for QStringLiteral.
std::string literal(const std::string &s)
{
    std::string out = "QStringLiteral(\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\")";
}

struct Field {
    std::string name;
    std::string type;
    unsigned flags = 0;
    std::string itemName;
    std::string nsAbbr;
};

enum class RowKind { Simple, Enum, Array, Class, BaseType };

struct Row {
    RowKind kind;
    int line = 0;
    std::string name;
    std::string xmlName;
    std::string ns;
    std::string base;                        // class: base; simple, basetype: kind; array: item type
    std::vector<Field> fields;               // class
    std::vector<std::pair<std::string, std::string>> values; // enum: identifier, wire text (empty: same)
    std::vector<int> modules;                // indices, registration order
    std::set<int> unregisteredIn;
    bool literalParam = false;
};

// A name under which some modules hold a definition that another module holds under its own name.
struct Alias {
    int line = 0;
    std::string name;
    int sourceModule = -1;
    std::string target;
    std::vector<int> modules;
};

struct Module {
    std::string shortName;
    std::string unit;
};

struct Operation {
    int line = 0;
    std::string name, portType, guid, argName, argType, resultType, info, action;
    bool hasAction = false;
    unsigned options = 0; // 1 document, 2 literal, 4 SOAP 1.2
    int module = -1;
};

const std::set<std::string> kBaseKinds = {"string", "int32", "int64", "Boolean", "bytes", "date-time", "date", "decimal"};
const std::set<std::string> kSimpleKinds = {"string", "int32", "int64", "Boolean", "bytes"};

class Model {
public:
    std::map<std::string, std::string> namespaces;
    std::vector<Module> modules;
    std::vector<Operation> operations;
    std::vector<Row> rows;
    std::vector<Alias> aliases;
    std::map<std::string, std::string> patterns;               // op -> "urn:...{}..."
    std::string outputDir, outputName, startupFunction, startupHeader, operationPrefix;
    std::map<int, std::vector<std::tuple<std::string, std::string, int>>> renames; // module -> (C++ name, model name, line)

    void load(const std::string &path)
    {
        std::ifstream in(path);
        if (!in)
            throw ModelError("cannot read " + path);
        std::vector<std::pair<int, std::string>> logical;
        std::string line;
        int no = 0;
        while (std::getline(in, line)) {
            ++no;
            if (trim(line).empty() || trim(line)[0] == '#')
                continue;
            if ((line[0] == ' ' || line[0] == '\t') && !logical.empty())
                logical.back().second += " " + trim(line);
            else
                logical.emplace_back(no, trim(line));
        }
        for (const auto &[n, text] : logical)
            parseLine(n, text);
        if (outputName.empty() || startupFunction.empty())
            throw ModelError("the model names no output (output DIR/NAME) or no startup function");
    }

    std::string nsUri(const std::string &expr, int line) const
    {
        const std::string e = trim(expr);
        if (const auto open = e.find('('); open != std::string::npos && e.back() == ')') {
            const auto p = patterns.find(e.substr(0, open));
            if (p == patterns.end())
                throw ModelError("line " + std::to_string(line) + ": unknown namespace pattern " + e.substr(0, open));
            std::string uri = p->second;
            uri.replace(uri.find("{}"), 2, e.substr(open + 1, e.size() - open - 2));
            return uri;
        }
        const auto it = namespaces.find(e);
        if (it == namespaces.end())
            throw ModelError("line " + std::to_string(line) + ": unknown namespace " + e);
        return it->second;
    }

private:
    [[noreturn]] static void fail(int line, const std::string &why)
    {
        throw ModelError("line " + std::to_string(line) + ": " + why);
    }

    int moduleIndex(const std::string &name, int line) const
    {
        for (std::size_t i = 0; i < modules.size(); ++i)
            if (modules[i].shortName == name)
                return static_cast<int>(i);
        fail(line, "unknown module " + name);
    }

    std::vector<int> moduleSet(const std::string &text, int line) const
    {
        std::string t = trim(text);
        std::set<int> set;
        if (t == "all" || startsWith(t, "all but ")) {
            for (std::size_t i = 0; i < modules.size(); ++i)
                set.insert(static_cast<int>(i));
            if (t != "all")
                for (const auto &m : split(t.substr(8), ','))
                    set.erase(moduleIndex(m, line));
        } else {
            for (const auto &m : split(t, ','))
                set.insert(moduleIndex(m, line));
        }
        return {set.begin(), set.end()};
    }

    void xmlNameAndNs(Row &r, const std::string &col)
    {
        const auto open = col.rfind('(');
        const auto quoteEnd = col.rfind('"', open);
        if (open == std::string::npos || quoteEnd == std::string::npos || col.back() != ')')
            fail(r.line, "expected \"XmlName\" (namespace): " + col);
        r.xmlName = unquote(col.substr(0, quoteEnd + 1), r.line);
        // The namespace expression may itself hold parentheses: take the outermost pair.
        const auto first = col.find('(', quoteEnd);
        r.ns = nsUri(col.substr(first + 1, col.size() - first - 2), r.line);
    }

    void parseFields(Row &r, const std::string &col)
    {
        if (trim(col) == "(none)")
            return;
        for (const auto &f : split(col, ';')) {
            Field field;
            const auto colon = f.find(':');
            if (colon == std::string::npos)
                fail(r.line, "expected Name: Type in " + f);
            field.name = trim(f.substr(0, colon));
            std::string type = trim(f.substr(colon + 1));
            const auto br = type.find('[');
            if (br != std::string::npos) {
                if (type.back() != ']')
                    fail(r.line, "unclosed flags in " + f);
                for (const auto &flag : split(type.substr(br + 1, type.size() - br - 2), ',')) {
                    if (flag == "opt") field.flags |= 0x1;
                    else if (flag == "list") field.flags |= 0x2;
                    else if (flag == "nil") field.flags |= 0x4;
                    else if (flag == "attr") field.flags |= 0x10;
                    else if (flag == "text") field.flags |= 0x20;
                    else if (flag == "ref") field.flags |= 0x80;
                    else if (startsWith(flag, "item ")) field.itemName = unquote(flag.substr(5), r.line);
                    else if (startsWith(flag, "ns ")) field.nsAbbr = trim(flag.substr(3));
                    else fail(r.line, "unknown flag " + flag);
                }
                type = trim(type.substr(0, br));
            }
            field.type = type;
            if (!isIdentifier(field.name) || !(isIdentifier(type) || kBaseKinds.count(type)))
                fail(r.line, "bad field " + f);
            for (const Field &other : r.fields)
                if (other.name == field.name)
                    fail(r.line, "class " + r.name + " has two fields named " + field.name);
            r.fields.push_back(field);
        }
    }

    void parseTrailing(Row &r, const std::vector<std::string> &cols, std::size_t from)
    {
        for (std::size_t i = from; i < cols.size(); ++i) {
            if (cols[i] == "literal")
                r.literalParam = true;
            else if (startsWith(cols[i], "unregistered in "))
                for (int m : moduleSet(cols[i].substr(16), r.line))
                    r.unregisteredIn.insert(m);
            else
                fail(r.line, "unknown column " + cols[i]);
        }
    }

    void parseLine(int line, const std::string &text)
    {
        const auto sp = text.find(' ');
        const std::string word = text.substr(0, sp);
        const std::string rest = sp == std::string::npos ? std::string() : trim(text.substr(sp + 1));
        if (word == "namespace") {
            const auto s = rest.find(' ');
            namespaces[rest.substr(0, s)] = unquote(rest.substr(s + 1), line);
            return;
        }
        if (word == "pattern") {
            const auto sp2 = rest.find(' ');
            const std::string uri = sp2 == std::string::npos ? std::string() : unquote(rest.substr(sp2 + 1), line);
            if (uri.find("{}") == std::string::npos || !isIdentifier(rest.substr(0, sp2)))
                fail(line, "pattern NAME \"URI with {}\" expected");
            patterns[rest.substr(0, sp2)] = uri;
            return;
        }
        if (word == "output") {
            const auto slash = rest.rfind('/');
            if (slash == std::string::npos || !isIdentifier(rest.substr(slash + 1)))
                fail(line, "output DIR/NAME expected");
            outputDir = rest.substr(0, slash);
            outputName = rest.substr(slash + 1);
            return;
        }
        if (word == "startup") {
            const auto sp2 = rest.find(' ');
            if (sp2 == std::string::npos)
                fail(line, "startup FUNCTION \"HEADER\" expected");
            startupFunction = rest.substr(0, sp2);
            startupHeader = unquote(rest.substr(sp2 + 1), line);
            return;
        }
        if (word == "operation-prefix") {
            operationPrefix = rest;
            return;
        }
        if (word == "rename") {
            const auto cols2 = split(rest, '|');
            if (cols2.size() != 2)
                fail(line, "rename MODULE | CPPNAME = MODELNAME, ... expected");
            const int m = moduleIndex(cols2[0], line);
            for (const auto &pair : split(cols2[1], ',')) {
                const auto eq = pair.find('=');
                const std::string to = eq == std::string::npos ? std::string() : trim(pair.substr(0, eq));
                const std::string from = eq == std::string::npos ? std::string() : trim(pair.substr(eq + 1));
                if (!isIdentifier(to) || !isIdentifier(from))
                    fail(line, "CPPNAME = MODELNAME expected: " + pair);
                renames[m].emplace_back(to, from, line);
            }
            return;
        }
        if (word == "module") {
            const auto s = rest.find(' ');
            if (s == std::string::npos)
                fail(line, "module SHORT UNIT expected");
            modules.push_back({rest.substr(0, s), trim(rest.substr(s + 1))});
            return;
        }
        const auto cols = split(rest, '|');
        if (word == "alias") {
            // alias NAME = MODULE TARGET | MODULES
            const auto eq = cols[0].find('=');
            if (cols.size() != 2 || eq == std::string::npos)
                fail(line, "alias NAME = MODULE TARGET | MODULES expected");
            Alias a;
            a.line = line;
            a.name = trim(cols[0].substr(0, eq));
            const auto target = split(trim(cols[0].substr(eq + 1)), ' ');
            if (target.size() != 2 || !isIdentifier(a.name) || !isIdentifier(target[1]))
                fail(line, "alias NAME = MODULE TARGET | MODULES expected");
            a.sourceModule = moduleIndex(target[0], line);
            a.target = target[1];
            a.modules = moduleSet(cols[1], line);
            aliases.push_back(a);
            return;
        }
        if (word == "operation") {
            if (cols.size() < 7)
                fail(line, "an operation row has at least 7 columns");
            Operation op;
            op.line = line;
            op.name = cols[0];
            op.portType = cols[1];
            op.guid = cols[2];
            const auto colon = cols[3].find(':');
            op.argName = trim(cols[3].substr(0, colon));
            op.argType = trim(cols[3].substr(colon + 1));
            op.resultType = cols[4] == "none" ? std::string() : cols[4];
            for (const auto &o : split(cols[5], ',')) {
                if (o == "document") op.options |= 1;
                else if (o == "literal") op.options |= 2;
                else if (o == "soap12") op.options |= 4;
                else fail(line, "unknown invoke option " + o);
            }
            if (startsWith(cols[6], "action ")) {
                op.hasAction = true;
                op.action = unquote(cols[6].substr(7), line);
            } else if (cols[6] != "no action") {
                fail(line, "action \"X\" or no action expected");
            }
            if (cols.size() > 7) {
                if (!startsWith(cols[7], "info "))
                    fail(line, "info TEXT expected");
                op.info = trim(cols[7].substr(5));
            }
            if (!startsWith(op.name, operationPrefix))
                fail(line, "an operation's name begins with " + operationPrefix);
            op.module = moduleIndex(op.name.substr(operationPrefix.size()), line);
            operations.push_back(op);
            return;
        }
        Row r;
        r.line = line;
        if (word == "simple" || word == "enum" || word == "array") {
            if (cols.size() < 4)
                fail(line, "a " + word + " row has 4 columns");
            r.kind = word == "simple" ? RowKind::Simple : word == "enum" ? RowKind::Enum : RowKind::Array;
            r.name = cols[0];
            xmlNameAndNs(r, cols[1]);
            if (r.kind == RowKind::Enum) {
                for (const auto &v : split(cols[2], ',')) {
                    const auto q = v.find('"');
                    const std::string id = trim(v.substr(0, q));
                    if (!isIdentifier(id))
                        fail(line, "bad enumeration identifier " + id);
                    for (const auto &other : r.values)
                        if (other.first == id)
                            fail(line, "enumeration " + r.name + " repeats the identifier " + id);
                    r.values.emplace_back(id, q == std::string::npos ? std::string() : unquote(v.substr(q), line));
                }
            } else {
                r.base = cols[2];
                if (r.kind == RowKind::Simple && !kSimpleKinds.count(r.base))
                    fail(line, "unknown simple kind " + r.base);
            }
            r.modules = moduleSet(cols[3], line);
            parseTrailing(r, cols, 4);
        } else if (word == "class") {
            if (cols.size() < 5)
                fail(line, "a class row has 5 columns");
            r.kind = RowKind::Class;
            r.name = cols[0];
            r.base = cols[1];
            xmlNameAndNs(r, cols[2]);
            parseFields(r, cols[3]);
            r.modules = moduleSet(cols[4], line);
            parseTrailing(r, cols, 5);
        } else if (word == "basetype") {
            if (cols.size() < 3)
                fail(line, "a basetype row has 3 columns");
            r.kind = RowKind::BaseType;
            r.base = cols[0];
            if (!kBaseKinds.count(r.base))
                fail(line, "unknown base type " + r.base);
            xmlNameAndNs(r, cols[1]);
            r.modules = moduleSet(cols[2], line);
        } else {
            fail(line, "unknown row " + word);
        }
        if (r.kind != RowKind::BaseType && !isIdentifier(r.name))
            fail(line, "bad type name " + r.name);
        rows.push_back(std::move(r));
    }
};

// One C++ definition: a row as seen by a group of modules that resolve its references alike.
struct Definition {
    int row;
    std::string signature;
    std::vector<int> modules;
    int home = -1;
    int view = -1; // a module that holds the row: its names resolve the row's references
    bool aliased = false; // another module holds it under a name of its own
};

class Generator {
public:
    explicit Generator(const Model &m) : fM(m) {}

    void analyse()
    {
        for (std::size_t m = 0; m < fM.modules.size(); ++m)
            for (std::size_t r = 0; r < fM.rows.size(); ++r) {
                const Row &row = fM.rows[r];
                if (row.kind == RowKind::BaseType || !holds(row, static_cast<int>(m)))
                    continue;
                if (fResolved.count({static_cast<int>(m), row.name}))
                    throw ModelError("line " + std::to_string(row.line) + ": module " + fM.modules[m].shortName +
                                     " holds two types named " + row.name);
                fResolved[{static_cast<int>(m), row.name}] = static_cast<int>(r);
            }
        for (std::size_t i = 0; i < fM.aliases.size(); ++i)
            for (int m : fM.aliases[i].modules) {
                const Alias &a = fM.aliases[i];
                if (fResolved.count({m, a.name}) || fAliasOf.count({m, a.name}))
                    throw ModelError("line " + std::to_string(a.line) + ": module " + fM.modules[m].shortName +
                                     " already holds a type named " + a.name);
                fAliasOf[{m, a.name}] = static_cast<int>(i);
            }
        for (std::size_t m = 0; m < fM.modules.size(); ++m)
            for (std::size_t r = 0; r < fM.rows.size(); ++r)
                if (fM.rows[r].kind != RowKind::BaseType && holds(fM.rows[r], static_cast<int>(m)))
                    definitionOf(static_cast<int>(r), static_cast<int>(m));
        for (const auto &[key, i] : fAliasOf) {
            const auto [row, view] = lookup(key.first, key.second, fM.aliases[i].line);
            fDefs[definitionOf(row, view)].aliased = true;
        }
        for (std::size_t r = 0; r < fM.rows.size(); ++r)
            if (fM.rows[r].kind == RowKind::Class)
                for (int m : fM.rows[r].modules)
                    checkClass(fM.rows[r], m);
        for (Definition &d : fDefs)
            d.home = d.modules.front();
        for (const Operation &op : fM.operations)
            if (!op.argType.empty() && !fResolved.count({op.module, op.argType}) && !fAliasOf.count({op.module, op.argType}))
                fUnmodelled.insert(op.name);
    }

    // Units: 0 .. M-1 the modules' own units, M .. 2M-1 the shared units of the same modules.
    std::size_t unitCount() const { return 2 * fM.modules.size(); }
    bool isShared(int d) const { return fDefs[d].modules.size() > 1 || fDefs[d].aliased; }
    int unitOf(int d) const { return fDefs[d].home + (isShared(d) ? static_cast<int>(fM.modules.size()) : 0); }
    std::string unitFile(int u) const
    {
        const int m = u % static_cast<int>(fM.modules.size());
        return fM.outputName + "_" + unit(m) + (u == m ? "" : "_shared");
    }
    std::string header(int u) const;
    // A property named like its class (an element "VyuzitiPoskytnuti" in the record of that name)
    // cannot share the constructor's name in C++: its read access takes the prefix get.
    static std::string getter(const Row &r, const Field &f) { return f.name == r.name ? "get" + f.name : f.name; }
    std::string umbrella() const;
    std::set<int> headerDependencies(int u) const;
    std::string includePath(int u) const;
    std::string tableNamespace() const
    {
        std::string n = fM.outputName;
        for (char &c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return n;
    }
    // The code of the definitions of unit u; a module's unit adds its port types and registration.
    std::string source(int u) const;
    std::string moduleTable() const;
    std::string moduleTableHeader() const;
    std::string registration(int m) const;

private:
    static bool holds(const Row &r, int m) { return std::find(r.modules.begin(), r.modules.end(), m) != r.modules.end(); }

    // The row a name stands for in a module, and the module whose view resolves that row's references.
    std::pair<int, int> lookup(int module, const std::string &name, int line) const
    {
        if (const auto a = fAliasOf.find({module, name}); a != fAliasOf.end()) {
            const Alias &al = fM.aliases[a->second];
            return lookup(al.sourceModule, al.target, al.line);
        }
        return {rowIn(module, name, line), module};
    }

    int rowIn(int module, const std::string &name, int line) const
    {
        const auto it = fResolved.find({module, name});
        if (it == fResolved.end())
            throw ModelError("line " + std::to_string(line) + ": module " + fM.modules[module].shortName +
                             " has no type " + name);
        return it->second;
    }

    // Whether class row r, as module m sees it, is written as text: it derives from a date, a
    // date-time or a decimal.
    bool simpleContent(const Row &r, int m) const
    {
        const Row *c = &r;
        for (std::size_t steps = 0; steps <= fM.rows.size(); ++steps) {
            if (c->base == "date-time" || c->base == "date" || c->base == "decimal")
                return true;
            if (c->base == "remotable")
                return false;
            const auto [row, view] = lookup(m, c->base, c->line);
            if (fM.rows[row].kind != RowKind::Class)
                return false;
            c = &fM.rows[row];
            m = view;
        }
        return false; // a cycle: reported with the class order
    }

    // The flags of each field must fit the kind of its type, as module m resolves it; the base
    // must be a class.
    void checkClass(const Row &r, int m) const
    {
        auto fail = [&](const std::string &why) { throw ModelError("line " + std::to_string(r.line) + ": " + why); };
        if (r.base != "remotable" && r.base != "date-time" && r.base != "date" && r.base != "decimal") {
            if (kBaseKinds.count(r.base))
                fail("class " + r.name + " derives from " + r.base + ", which is no class");
            const Row &b = fM.rows[lookup(m, r.base, r.line).first];
            if (b.kind != RowKind::Class)
                fail("class " + r.name + " derives from " + r.base + ", which is no class");
        }
        const Field *text = nullptr;
        const Field *element = nullptr;
        for (const Field &f : r.fields) {
            const std::string where = "field " + f.name + " of " + r.name + ": ";
            RowKind kind = RowKind::Simple;
            bool simple = true; // written as text: a scalar, an enumeration, or a date, date-time or decimal
            if (!kBaseKinds.count(f.type)) {
                const auto [row, view] = lookup(m, f.type, r.line);
                kind = fM.rows[row].kind;
                simple = kind == RowKind::Simple || kind == RowKind::Enum
                         || (kind == RowKind::Class && simpleContent(fM.rows[row], view));
            }
            if ((f.flags & 0x2) && kind != RowKind::Array)
                fail(where + "[list] needs an array type, " + f.type + " is none");
            if (!f.itemName.empty() && kind != RowKind::Array)
                fail(where + "[item] needs an array type, " + f.type + " is none");
            if ((f.flags & 0x30) && !simple)
                fail(where + ((f.flags & 0x10) ? "an attribute" : "text content") + " needs a simple type, " + f.type +
                     " is none");
            if (f.flags & 0x20) {
                if (text)
                    fail(where + "a second text field beside " + text->name);
                text = &f;
            } else if (!(f.flags & 0x10) && !element) {
                element = &f;
            }
        }
        if (text && element)
            fail("field " + text->name + " of " + r.name + ": text content beside the element field " + element->name);
    }

    std::vector<std::string> references(const Row &r) const
    {
        std::vector<std::string> refs;
        if (r.kind == RowKind::Class) {
            if (!kBaseKinds.count(r.base) && r.base != "remotable")
                refs.push_back(r.base);
            for (const Field &f : r.fields)
                if (!kBaseKinds.count(f.type))
                    refs.push_back(f.type);
        } else if (r.kind == RowKind::Array && !kBaseKinds.count(r.base)) {
            refs.push_back(r.base);
        }
        return refs;
    }

    // What a row says apart from its own name and the names of the types it refers to.
    static std::string rowContent(const Row &r)
    {
        auto typeText = [](const std::string &t) { return kBaseKinds.count(t) ? t : std::string("*"); };
        std::ostringstream c;
        c << static_cast<int>(r.kind) << '|' << r.xmlName << '|' << r.ns << '|' << (r.literalParam ? "L" : "") << '|';
        if (r.kind == RowKind::Class)
            c << (r.base == "remotable" ? r.base : typeText(r.base));
        else if (r.kind == RowKind::Array)
            c << typeText(r.base);
        else
            c << r.base;
        for (const Field &f : r.fields)
            c << ';' << f.name << ':' << typeText(f.type) << ':' << f.flags << ':' << f.itemName << ':' << f.nsAbbr;
        for (const auto &[id, wire] : r.values)
            c << ';' << id << '=' << wire;
        return c.str();
    }

    // The definition of row r as module m sees it; equal signatures share one definition.
    int definitionOf(int r, int m)
    {
        const auto key = std::make_pair(r, m);
        if (auto it = fDefOf.find(key); it != fDefOf.end())
            return it->second;
        fVisiting.insert(key);
        // Rows of the same content whose references resolve to the same definitions are one
        // definition, whatever their names: a numbered copy becomes an alias of the first.
        std::string sig = rowContent(fM.rows[r]);
        for (const std::string &ref : references(fM.rows[r])) {
            const auto [row, view] = lookup(m, ref, fM.rows[r].line);
            // A type on the path being resolved (a type that contains itself, directly or through
            // others) is named by its row: the rows of a cycle resolve alike wherever it is held.
            if (fVisiting.count({row, view}))
                sig += ",c" + std::to_string(row);
            else
                sig += "," + std::to_string(definitionOf(row, view));
        }
        fVisiting.erase(key);
        int id = -1;
        for (std::size_t i = 0; i < fDefs.size(); ++i)
            if (fDefs[i].signature == sig)
                id = static_cast<int>(i);
        if (id < 0) {
            fDefs.push_back({r, sig, {}, -1, m});
            id = static_cast<int>(fDefs.size() - 1);
        } else if (r < fDefs[id].row) {
            fDefs[id].row = r; // the copy that comes first in the model names the class
            fDefs[id].view = m;
        }
        if (std::find(fDefs[id].modules.begin(), fDefs[id].modules.end(), m) == fDefs[id].modules.end())
            fDefs[id].modules.push_back(m);
        std::sort(fDefs[id].modules.begin(), fDefs[id].modules.end());
        fDefOf[key] = id;
        return id;
    }

    int defIn(int m, const std::string &name, int line) const
    {
        const auto [row, view] = lookup(m, name, line);
        return fDefOf.at({row, view});
    }

    std::string unit(int m) const { return fM.modules[m].unit; }
    std::string qualified(int d) const { return "::" + unit(fDefs[d].home) + "::" + fM.rows[fDefs[d].row].name; }

    static std::string baseCpp(const std::string &kind)
    {
        if (kind == "string") return "QString";
        if (kind == "int32") return "qint32";
        if (kind == "int64") return "qint64";
        if (kind == "Boolean") return "bool";
        if (kind == "bytes") return "QByteArray";
        if (kind == "date-time") return "std::unique_ptr<soap::TXSDateTime>";
        if (kind == "date") return "std::unique_ptr<soap::TXSDate>";
        return "std::unique_ptr<soap::TXSDecimal>";
    }

    // C++ type of a field or array item of type `type` in definition d.
    std::string fieldCpp(int d, const std::string &type) const
    {
        if (kBaseKinds.count(type))
            return baseCpp(type);
        const int t = defIn(fDefs[d].view, type, fM.rows[fDefs[d].row].line);
        const Row &tr = fM.rows[fDefs[t].row];
        if (tr.kind == RowKind::Class)
            return "std::unique_ptr<" + qualified(t) + ">";
        return qualified(t);
    }

    enum class FieldShape { Plain, Object, Array };
    FieldShape shape(int d, const std::string &type) const
    {
        if (type == "date-time" || type == "date" || type == "decimal")
            return FieldShape::Object;
        if (kBaseKinds.count(type))
            return FieldShape::Plain;
        const int t = defIn(fDefs[d].view, type, fM.rows[fDefs[d].row].line);
        const Row &tr = fM.rows[fDefs[t].row];
        if (tr.kind == RowKind::Class)
            return FieldShape::Object;
        if (tr.kind == RowKind::Array)
            return FieldShape::Array;
        if (tr.kind == RowKind::Simple && (tr.base == "date-time" || tr.base == "date" || tr.base == "decimal"))
            return FieldShape::Object;
        return FieldShape::Plain;
    }

    bool isEnumField(int d, const std::string &type) const
    {
        if (kBaseKinds.count(type))
            return false;
        return fM.rows[fDefs[defIn(fDefs[d].view, type, fM.rows[fDefs[d].row].line)].row].kind == RowKind::Enum;
    }

    std::string baseClass(int d) const
    {
        const Row &r = fM.rows[fDefs[d].row];
        if (r.base == "remotable") return "::soap::TRemotable";
        if (r.base == "date-time") return "::soap::TXSDateTime";
        if (r.base == "date") return "::soap::TXSDate";
        if (r.base == "decimal") return "::soap::TXSDecimal";
        return qualified(defIn(fDefs[d].view, r.base, r.line));
    }

    std::vector<int> classesInOrder() const
    {
        std::vector<int> order;
        std::set<int> done, path;
        std::function<void(int)> visit = [&](int d) {
            if (done.count(d))
                return;
            const Row &r = fM.rows[fDefs[d].row];
            if (!path.insert(d).second)
                throw ModelError("line " + std::to_string(r.line) + ": " + r.name + " derives from itself");
            if (!kBaseKinds.count(r.base) && r.base != "remotable")
                visit(defIn(fDefs[d].view, r.base, r.line));
            path.erase(d);
            done.insert(d);
            order.push_back(d);
        };
        for (std::size_t d = 0; d < fDefs.size(); ++d)
            if (fM.rows[fDefs[d].row].kind == RowKind::Class)
                visit(static_cast<int>(d));
        return order;
    }

    const Model &fM;
    std::map<std::pair<int, std::string>, int> fResolved; // (module, name) -> row
    std::map<std::pair<int, int>, int> fDefOf;            // (row, module) -> definition
    std::map<std::pair<int, std::string>, int> fAliasOf;  // (module, name) -> alias
    std::set<std::pair<int, int>> fVisiting;
    std::vector<Definition> fDefs;
    std::set<std::string> fUnmodelled;                    // operations whose types are not in the model yet

    friend int main(int, char **);
};

// The units whose headers unit u's header needs: those of every definition that the definitions
// of u refer to and, for a module's unit, of every type the module's namespace names.
std::set<int> Generator::headerDependencies(int u) const
{
    const int modules = static_cast<int>(fM.modules.size());
    std::set<int> deps;
    auto need = [&](int d) {
        if (unitOf(d) != u)
            deps.insert(unitOf(d));
    };
    for (std::size_t d = 0; d < fDefs.size(); ++d) {
        const Row &r = fM.rows[fDefs[d].row];
        if (unitOf(static_cast<int>(d)) == u)
            for (const std::string &ref : references(r))
                need(defIn(fDefs[d].view, ref, r.line));
        if (u < modules && std::find(fDefs[d].modules.begin(), fDefs[d].modules.end(), u) != fDefs[d].modules.end())
            need(static_cast<int>(d));
    }
    for (const auto &[key, i] : fAliasOf)
        if (key.first == u)
            need(defIn(key.first, key.second, fM.aliases[i].line));
    return deps;
}

std::string Generator::includePath(int u) const
{
    return fM.outputDir + "/" + unitFile(u) + ".h";
}

std::string Generator::header(int u) const
{
    const int modules = static_cast<int>(fM.modules.size());
    const int m = u % modules; // the home of the unit's definitions
    std::ostringstream h;
    h << "// Generated by soapgen from the type model; do not edit.\n#pragma once\n\n"
         "#include \"platform/soap/Envelope.h\"\n#include \"platform/soap/Remotable.h\"\n\n";
    for (int dep : headerDependencies(u))
        h << "#include \"" << includePath(dep) << "\"\n";
    h << "\n#include <memory>\n#include <vector>\n\n";
    // Forward declarations, enumerations and simple types.
    h << "namespace " << unit(m) << " {\n";
    for (std::size_t d = 0; d < fDefs.size(); ++d) {
        if (unitOf(static_cast<int>(d)) != u)
            continue;
        const Row &r = fM.rows[fDefs[d].row];
        if (r.kind == RowKind::Class) {
            h << "class " << r.name << ";\n";
        } else if (r.kind == RowKind::Enum) {
            h << "enum class " << r.name << " : int {";
            for (std::size_t i = 0; i < r.values.size(); ++i)
                h << (i ? ", " : " ") << r.values[i].first;
            h << " };\nconst soap::EnumInfo &soapEnumInfo(" << r.name << ");\n";
        } else if (r.kind == RowKind::Simple) {
            h << "using " << r.name << " = " << baseCpp(r.base) << ";\n";
        }
    }
    for (std::size_t d = 0; d < fDefs.size(); ++d) {
        const Row &r = fM.rows[fDefs[d].row];
        if (r.kind == RowKind::Array && unitOf(static_cast<int>(d)) == u)
            h << "using " << r.name << " = std::vector<" << fieldCpp(static_cast<int>(d), r.base) << ">;\n";
    }
    h << "} // namespace " << unit(m) << "\n\n";
    for (int d : classesInOrder()) {
        if (unitOf(d) != u)
            continue;
        const Row &r = fM.rows[fDefs[d].row];
        h << "namespace " << unit(fDefs[d].home) << " {\n";
        h << "class " << r.name << " : public " << baseClass(d) << " {\npublic:\n";
        h << "    " << r.name << "();\n    ~" << r.name << "() override;\n";
        h << "    static const soap::TypeInfo &staticType();\n    const soap::TypeInfo &type() const override;\n";
        for (const Field &f : r.fields) {
            const std::string cpp = fieldCpp(d, f.type);
            const FieldShape s = shape(d, f.type);
            if (s == FieldShape::Object) {
                const std::string elem = cpp.substr(16, cpp.size() - 17); // inside std::unique_ptr<...>
                h << "    " << elem << " *" << getter(r, f) << "() const { return F" << f.name << ".get(); }\n";
                h << "    void set" << f.name << "(" << cpp << " value);\n";
            } else if (s == FieldShape::Array) {
                h << "    const " << cpp << " &" << getter(r, f) << "() const { return F" << f.name << "; }\n";
                h << "    void set" << f.name << "(" << cpp << " value);\n";
            } else {
                const bool byValue = cpp == "qint32" || cpp == "qint64" || cpp == "bool" || isEnumField(d, f.type);
                h << "    " << (byValue ? cpp : "const " + cpp + " &") << " " << getter(r, f) << "() const { return F"
                  << f.name << "; }\n";
                h << "    void set" << f.name << "(" << (byValue ? cpp : "const " + cpp + " &") << " value) { F"
                  << f.name << " = value;" << ((f.flags & 1) ? " F" + f.name + "_Specified = true;" : "") << " }\n";
            }
            if (f.flags & 1)
                h << "    bool " << f.name << "_Specified() const { return F" << f.name << "_Specified; }\n";
        }
        h << "\nprivate:\n";
        for (const Field &f : r.fields) {
            const std::string cpp = fieldCpp(d, f.type);
            h << "    " << cpp << " F" << f.name;
            if (isEnumField(d, f.type))
                h << " = static_cast<" << cpp << ">(-1)"; // no value until one is set
            else
                h << "{}"; // zero, false, empty
            h << ";\n";
            if (f.flags & 1)
                h << "    bool F" << f.name << "_Specified = false;\n";
        }
        h << "};\n} // namespace " << unit(fDefs[d].home) << "\n\n";
    }
    if (u >= modules)
        return h.str();
    // The module's namespace names every type the module holds, under the module's own names.
    std::map<std::string, std::string> renamed; // model name -> C++ name in this module
    std::map<std::string, int> renameLine;
    if (const auto it = fM.renames.find(m); it != fM.renames.end())
        for (const auto &[to, from, line] : it->second) {
            renamed[from] = to;
            renameLine[from] = line;
        }
    h << "namespace " << unit(m) << " {\n";
    std::set<std::string> declared;
    for (std::size_t r = 0; r < fM.rows.size(); ++r) {
        const Row &row = fM.rows[r];
        if (row.kind == RowKind::BaseType || !holds(row, m))
            continue;
        const int d = fDefOf.at({static_cast<int>(r), m});
        const auto rn = renamed.find(row.name);
        if (rn != renamed.end())
            continue; // below, once every plain name is known
        if (!declared.insert(row.name).second)
            continue;
        if (row.name != fM.rows[fDefs[d].row].name)
            h << "using " << row.name << " = " << qualified(d) << ";\n"; // a copy of another row
        else if (fDefs[d].home != m)
            h << "using " << qualified(d) << ";\n";
    }
    for (const auto &[from, to] : renamed) {
        // A renamed row keeps its model name where it is homed; the module adds its own name.
        const int d = defIn(m, from, renameLine[from]);
        if (declared.count(to))
            throw ModelError("line " + std::to_string(renameLine[from]) + ": module " + fM.modules[m].shortName + " renames " +
                             from + " to " + to + ", a name it already holds");
        if (fDefs[d].home == m && to == from)
            continue;
        h << "using " << to << " = " << qualified(d) << ";\n";
    }
    for (const auto &[key, i] : fAliasOf)
        if (key.first == m)
            h << "using " << key.second << " = " << qualified(defIn(key.first, key.second, fM.aliases[i].line)) << ";\n";
    for (const Operation &op : fM.operations) {
        if (op.module != m || fUnmodelled.count(op.name))
            continue;
        h << "\n// Port type of the service operation " << op.name << ".\nclass " << op.portType
          << " {\npublic:\n    explicit " << op.portType
          << "(soap::Transport transport) : fTransport(std::move(transport)) {}\n";
        const std::string arg = qualified(defIn(op.module, op.argType, op.line));
        if (op.resultType.empty())
            h << "    void ";
        else
            h << "    std::unique_ptr<" << qualified(defIn(op.module, op.resultType, op.line)) << "> ";
        h << op.name << "(const " << arg << " &" << op.argName << ") const;\n\nprivate:\n"
          << "    soap::Transport fTransport;\n};\n";
    }
    h << "void registerModule();\n} // namespace " << unit(m) << "\n";
    return h.str();
}

std::string Generator::umbrella() const
{
    std::ostringstream h;
    h << "// Generated by soapgen from the type model; do not edit.\n#pragma once\n\n";
    for (std::size_t m = 0; m < fM.modules.size(); ++m)
        h << "#include \"" << includePath(static_cast<int>(m)) << "\"\n";
    h << "#include \"" << fM.outputDir << "/" << fM.outputName << "Modules.h\"\n";
    return h.str();
}

// The module table alone, so that what registers the modules depends on no module's types.
std::string Generator::moduleTableHeader() const
{
    std::ostringstream h;
    h << "// Generated by soapgen from the type model; do not edit.\n#pragma once\n\n";
    h << "namespace " << tableNamespace() << " {\nstruct ModuleEntry {\n    const char *unit;\n    void (*registerModule)();\n};\n"
         "// The modules in their order of registration.\nextern const ModuleEntry kModules["
      << fM.modules.size() << "];\n}\n";
    return h.str();
}

std::string Generator::source(int u) const
{
    const int modules = static_cast<int>(fM.modules.size());
    const int only = u % modules;
    std::ostringstream s;
    s << "// Generated by soapgen from the type model; do not edit.\n#include \"" << includePath(u) << "\"\n\n";
    if (u < modules)
        s << "#include \"" << fM.startupHeader << "\"\n\n#include <QUuid>\n\n#include <mutex>\n\n";
    for (std::size_t d = 0; d < fDefs.size(); ++d) {
        const Row &r = fM.rows[fDefs[d].row];
        if (r.kind != RowKind::Enum || unitOf(static_cast<int>(d)) != u)
            continue;
        const std::string q = qualified(static_cast<int>(d));
        s << "const soap::EnumInfo &" << "::" << unit(fDefs[d].home) << "::soapEnumInfo(" << q << ")\n{\n"
          << "    static const char *const ids[] = {";
        for (std::size_t i = 0; i < r.values.size(); ++i)
            s << (i ? ", " : "") << '"' << r.values[i].first << '"';
        s << "};\n    static const soap::EnumInfo info{\"" << r.name << "\", ids};\n    return info;\n}\n\n";
    }
    for (int d : classesInOrder()) {
        if (unitOf(d) != u)
            continue;
        const Row &r = fM.rows[fDefs[d].row];
        const std::string q = qualified(d);
        s << q << "::" << r.name << "()";
        if (r.literalParam)
            s << "\n{\n    setSerializationOptions(soap::option::LiteralParam);\n}\n\n";
        else
            s << " = default;\n\n";
        // Arrays first, then object fields, each in property order; then the base class.
        s << q << "::~" << r.name << "()\n{\n";
        for (const Field &f : r.fields)
            if (shape(d, f.type) == FieldShape::Array)
                s << "    F" << f.name << ".clear();\n";
        for (const Field &f : r.fields)
            if (shape(d, f.type) == FieldShape::Object)
                s << "    F" << f.name << ".reset();\n";
        s << "}\n\n";
        for (const Field &f : r.fields) {
            const FieldShape sh = shape(d, f.type);
            if (sh == FieldShape::Plain)
                continue;
            s << "void " << q << "::set" << f.name << "(" << fieldCpp(d, f.type) << " value)\n{\n    F" << f.name
              << " = std::move(value);\n";
            if (f.flags & 1)
                s << "    F" << f.name << "_Specified = true;\n";
            s << "}\n\n";
        }
        s << "const soap::TypeInfo &" << q << "::staticType()\n{\n";
        if (!r.fields.empty()) {
            s << "    static const soap::PropertyInfo props[] = {\n";
            for (const Field &f : r.fields) {
                s << "        soap::property<&" << q << "::F" << f.name;
                if (f.flags & 1)
                    s << ", &" << q << "::F" << f.name << "_Specified";
                s << ">(\"" << f.name << "\", 0x" << std::hex << f.flags << std::dec << "),\n";
            }
            s << "    };\n";
        }
        s << "    static const soap::TypeInfo info{\"" << r.name << "\", &" << baseClass(d) << "::staticType, &soap::createInstance<"
          << q << ">, " << (r.fields.empty() ? "{}" : "props") << "};\n    return info;\n}\n\n";
        s << "const soap::TypeInfo &" << q << "::type() const\n{\n    return staticType();\n}\n\n";
    }
    if (u >= modules)
        return s.str();
    for (const Operation &op : fM.operations) {
        if (fUnmodelled.count(op.name) || op.module != only)
            continue;
        const std::string arg = qualified(defIn(op.module, op.argType, op.line));
        const std::string pt = "::" + unit(op.module) + "::" + op.portType;
        if (op.resultType.empty()) {
            s << "void " << pt << "::" << op.name << "(const " << arg << " &" << op.argName << ") const\n{\n"
              << "    " << fM.startupFunction << "();\n    soap::invoke(" << literal(op.portType) << ", " << literal(op.name)
              << ", " << op.argName << ", fTransport);\n}\n\n";
        } else {
            const std::string res = qualified(defIn(op.module, op.resultType, op.line));
            s << "auto " << pt << "::" << op.name << "(const " << arg << " &" << op.argName
              << ") const -> std::unique_ptr<" << res << ">\n{\n    " << fM.startupFunction << "();\n    auto result = soap::invoke(" << literal(op.portType)
              << ", " << literal(op.name) << ", " << op.argName << ", fTransport);\n"
              << "    // The reader creates exactly the registered result class.\n"
              << "    return std::unique_ptr<" << res << ">(static_cast<" << res << " *>(result.release()));\n}\n\n";
        }
    }
    s << registration(only);
    return s.str();
}

std::string Generator::registration(int only) const
{
    std::ostringstream s;
    {
        const std::size_t mi = static_cast<std::size_t>(only);
        const int m = static_cast<int>(mi);
        const bool shared = mi == 0; // the shared module registers no [Namespace] and no [ArrayItemName]
        s << "void ::" << unit(m) << "::registerModule()\n{\n    static std::once_flag once;\n"
          << "    std::call_once(once, [] {\n"
          << "        auto &intf = soap::invokableRegistry();\n"
          << "        Q_UNUSED(intf);\n";
        for (const Operation &op : fM.operations) {
            if (op.module != m)
                continue;
            const std::string pt = literal(op.portType);
            s << "        intf.registerInterface(" << pt << ", QUuid(" << literal(op.guid) << "), "
              << literal(fM.nsUri("svc(" + op.name + ")", op.line)) << ", QStringLiteral(\"utf-8\"), QString(), QString(), {\n"
              << "            soap::MethodInfo{" << literal(op.name) << ", " << literal(op.argName) << ", ";
            if (fUnmodelled.count(op.name))
                s << "nullptr, nullptr";
            else
                s << "&" << qualified(defIn(m, op.argType, op.line)) << "::staticType, "
                  << (op.resultType.empty() ? "nullptr" : "&" + qualified(defIn(m, op.resultType, op.line)) + "::staticType");
            s << "}});\n";
            s << "        intf.registerDefaultSoapAction(" << pt << ", " << (op.hasAction ? literal(op.action) : "QString()") << ");\n";
            if (op.options & 4)
                s << "        intf.registerInvokeOption(" << pt << ", soap::invokeOption::Soap12);\n";
            if (op.options & 1)
                s << "        intf.registerInvokeOption(" << pt << ", soap::invokeOption::Document);\n";
            if (op.options & 2)
                s << "        intf.registerInvokeOption(" << pt << ", soap::invokeOption::Literal);\n";
            if (!op.info.empty())
                s << "        intf.registerMethodInfo(" << pt << ", " << literal(op.name) << ", QString(), "
                  << literal(op.info) << ");\n";
        }
        s << "        static const soap::RegistrationRow rows[] = {\n";
        auto cstr = [](const std::string &t) {
            std::string out = "\"";
            for (char c : t) {
                if (c == '"' || c == '\\')
                    out += '\\';
                out += c;
            }
            return out + "\"";
        };
        // Registers definition d of a row under the row's XML name, namespace and external names.
        auto emit = [&](const Row &row, int d) {
            const std::string q = qualified(d);
            // Dates, date-times and decimals go through the registration for simple types.
            if (row.kind == RowKind::Class && !simpleContent(row, fDefs[d].view)) {
                s << "            {soap::RegistrationRow::Class, &" << q << "::staticType, nullptr, " << cstr(row.xmlName) << ", "
                  << cstr(row.ns) << ", nullptr, 0},\n";
                if (row.literalParam)
                    s << "            {soap::RegistrationRow::Options, &" << q
                      << "::staticType, nullptr, nullptr, nullptr, nullptr, soap::option::LiteralParam},\n";
                if (!shared)
                    for (const Field &f : row.fields) {
                        if (!f.nsAbbr.empty())
                            s << "            {soap::RegistrationRow::PropName, &" << q << "::staticType, nullptr, " << cstr(f.name)
                              << ", " << cstr("[Namespace=\"" + fM.nsUri(f.nsAbbr, row.line) + "\"]") << ", nullptr, 0},\n";
                        if (!f.itemName.empty())
                            s << "            {soap::RegistrationRow::PropName, &" << q << "::staticType, nullptr, " << cstr(f.name)
                              << ", " << cstr("[ArrayItemName=\"" + f.itemName + "\"]") << ", nullptr, 0},\n";
                    }
            } else {
                s << "            {soap::RegistrationRow::Simple, nullptr, nullptr, " << cstr(row.name) << ", " << cstr(row.xmlName)
                  << ", " << cstr(row.ns) << ", 0},\n";
                if (row.kind == RowKind::Enum)
                    for (const auto &[id, wire] : row.values)
                        if (!wire.empty())
                            s << "            {soap::RegistrationRow::EnumName, nullptr, +[]() -> const soap::EnumInfo & { return soapEnumInfo("
                              << q << "{}); }, " << cstr(id) << ", " << cstr(wire) << ", nullptr, 0},\n";
            }
        };
        for (std::size_t r = 0; r < fM.rows.size(); ++r) {
            const Row &row = fM.rows[r];
            if (!holds(row, m) || row.unregisteredIn.count(m))
                continue;
            if (row.kind == RowKind::BaseType)
                s << "            {soap::RegistrationRow::Simple, nullptr, nullptr, \"" << row.base << "\", " << cstr(row.xmlName)
                  << ", " << cstr(row.ns) << ", 0},\n";
            else
                emit(row, fDefOf.at({static_cast<int>(r), m}));
        }
        for (const auto &[key, i] : fAliasOf)
            if (key.first == m) {
                const int d = defIn(m, key.second, fM.aliases[i].line);
                emit(fM.rows[fDefs[d].row], d);
            }
        s << "        };\n        soap::registerRows(rows);\n";
        s << "    });\n}\n\n";
    }
    return s.str();
}

std::string Generator::moduleTable() const
{
    std::ostringstream s;
    s << "// Generated by soapgen from the type model; do not edit.\n#include \"" << fM.outputDir << "/" << fM.outputName
      << "Modules.h\"\n\n";
    for (std::size_t m = 0; m < fM.modules.size(); ++m)
        s << "namespace " << unit(static_cast<int>(m)) << " {\nvoid registerModule();\n}\n";
    s << "\n";
    s << "const " << tableNamespace() << "::ModuleEntry " << tableNamespace() << "::kModules[" << fM.modules.size() << "] = {\n";
    for (std::size_t m = 0; m < fM.modules.size(); ++m)
        s << "    {\"" << unit(static_cast<int>(m)) << "\", &::" << unit(static_cast<int>(m)) << "::registerModule},\n";
    s << "};\n";
    return s.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return; // unchanged: keep the time stamp so nothing rebuilds
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw ModelError("cannot write " + path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: soapgen MODEL GENERATED_ROOT\n";
        return 2;
    }
    try {
        Model model;
        model.load(argv[1]);
        if (model.modules.empty())
            throw ModelError("the model has no module");
        Generator gen(model);
        gen.analyse();
        const std::string base = std::string(argv[2]) + "/" + model.outputDir + "/" + model.outputName;
        writeFile(base + ".h", gen.umbrella());
        writeFile(base + "Modules.cpp", gen.moduleTable());
        writeFile(base + "Modules.h", gen.moduleTableHeader());
        const std::string dir = std::string(argv[2]) + "/" + model.outputDir + "/";
        for (std::size_t u = 0; u < gen.unitCount(); ++u) {
            const std::string file = dir + gen.unitFile(static_cast<int>(u));
            writeFile(file + ".h", gen.header(static_cast<int>(u)));
            writeFile(file + ".cpp", gen.source(static_cast<int>(u)));
        }
    } catch (const std::exception &e) {
        std::cerr << argv[1] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
