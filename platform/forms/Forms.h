#pragma once

// Windows built from descriptions: how to write one.
//
// 1. The description: a Qt Designer .ui file beside the window's code, e.g.
//    calculator/forms/fAbout.ui. Its root is a plain "QWidget" named like the window
//    ("frmAbout"); its geometry is the client area. Window settings are properties of the root:
//      borderStyle  bsNone | bsSingle | bsSizeable | bsDialog | bsToolWindow | bsSizeToolWin
//      position     poDesigned | poScreenCenter | poMainFormCenter | poOwnerFormCenter | ...
//      keyPreview   true: the root's onKeyDown/onKeyPress/onKeyUp see every key first
//    Buttons: "default" (Designer's own property: Enter clicks it), a dynamic "cancel" = true
//    (Esc clicks it) and a dynamic "modalResult" = "mrOk" (or the number: mrOk 1, mrCancel 2,
//    mrAbort 3, mrRetry 4, mrIgnore 5, mrYes 6, mrNo 7); clicking sets the window's result.
//    The project's controls are used by class name (<widget class="TAEdit" ...>); their
//    properties are set by name: <property name="charType"><enum>ctIntegerUnsigned</enum>,
//    <property name="images"><string>dmKvorImgList.imgList16</string>, <property
//    name="imageIndex"><number>4</number> (see components/, the image lists must exist:
//    components::startup() creates them, after the application object).
//    Handlers: a dynamic string property per event, e.g. onClick = "labEmailClick"; the events
//    and the handlers' signatures are listed in platform/forms/HandlerBinder.h.
//
// 2. The class: derive from forms::Form, declare every handler the description names as a
//    slot or Q_INVOKABLE with that name, and load the description first thing in the
//    constructor:
//        class TfrmAbout : public forms::Form {
//            Q_OBJECT
//        public:
//            explicit TfrmAbout(QWidget *owner = nullptr) : forms::Form(owner)
//            { loadForm(QStringLiteral(":/calculator/forms/fAbout.ui")); }
//            Q_INVOKABLE void labEmailClick(QObject *sender);
//        };
//    loadForm builds the controls, binds the handlers (an unknown handler or event raises
//    EFormError) and then runs the root's onCreate. Find controls with
//    findChild<TAEdit *>("edtLhuta"). Show with show(), or showModal() which returns the
//    modal result (mrCancel when closed by the window's close button).
//
// 3. Embedding: in the subsystem's CMakeLists.txt, kvor_embed_resources(calculator "/calculator")
//    embeds every .ui (and .png, .svg, ...) below that folder under ":/calculator/<relative path>".
//
// 4. Registering: in the window's .cpp, KVOR_REGISTER_WINDOW(TfrmAbout); (WindowRegistry.h).
//    The test in tests/forms creates every registered window and checks its bindings, so the
//    constructor must work with no owner and no further set-up beyond components::startup().
//
// 5. Exceptions that leave a handler are shown in the error box by forms::Application
//    (Application.h), which main() uses as its application object.

#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormError.h"
#include "platform/forms/FormLoader.h"
#include "platform/forms/HandlerBinder.h"
#include "platform/forms/WindowRegistry.h"
