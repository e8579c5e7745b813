#pragma once

// A small hand-written type model that exercises every kind of property the envelope code handles.

#include "platform/soap/Envelope.h"
#include "platform/soap/Remotable.h"

namespace soaptest {

inline const QString kNsA = QStringLiteral("urn:test:a");
inline const QString kNsB = QStringLiteral("urn:test:b");
inline const QString kNsRef = QStringLiteral("urn:test:ref");
inline const QString kService = QStringLiteral("urn:test:service");

enum class Color : int { Red, Dark_Blue, Green_Slash };
const soap::EnumInfo &soapEnumInfo(Color);

class Leaf : public soap::TRemotable {
public:
    static const soap::TypeInfo &staticType();
    const soap::TypeInfo &type() const override { return staticType(); }

    QString FText;
    qint32 Fcode = 0;
    bool Fcode_Specified = false;
};

class Node : public soap::TRemotable {
public:
    static const soap::TypeInfo &staticType();
    const soap::TypeInfo &type() const override { return staticType(); }

    QString FName;
    qint64 FBig = 0;
    bool FBig_Specified = false;
    bool FFlag = false;
    bool FFlag_Specified = false;
    QByteArray FData;
    bool FData_Specified = false;
    std::unique_ptr<soap::TXSDateTime> FWhen;
    bool FWhen_Specified = false;
    std::unique_ptr<soap::TXSDate> FDay;
    bool FDay_Specified = false;
    std::unique_ptr<soap::TXSDecimal> FAmount;
    bool FAmount_Specified = false;
    Color FColor = static_cast<Color>(-1);
    std::unique_ptr<Leaf> FHead;
    std::unique_ptr<Leaf> FRefd;
    bool FRefd_Specified = false;
    std::unique_ptr<Node> FChild;
    bool FChild_Specified = false;
    std::vector<std::unique_ptr<Leaf>> FLeaves;
    bool FLeaves_Specified = false;
    std::vector<QString> FCodes;
    bool FCodes_Specified = false;
    std::vector<Color> FColors;
    bool FColors_Specified = false;
};

// Derived class: its own property is in its own namespace, the inherited ones in kNsA.
class Derived : public Node {
public:
    static const soap::TypeInfo &staticType();
    const soap::TypeInfo &type() const override { return staticType(); }

    QString FExtra;
    bool FExtra_Specified = false;
};

// Registers the model and three interfaces: TestPort (document/literal), TestRpc (SOAP 1.2,
// RPC/encoded, no action) and TestDoc (document, not literal, a procedure with method information).
void registerTestModel();

// A filled node that every test may change.
std::unique_ptr<Node> sampleNode();

} // namespace soaptest
