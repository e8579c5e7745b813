#pragma once

// Check box on which Enter moves the focus on, as Tab does.

#include <QCheckBox>

class TACheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool enterIsTab READ EnterIsTab WRITE setEnterIsTab)

public:
    explicit TACheckBox(QWidget *parent = nullptr);

    bool EnterIsTab() const { return fEnterIsTab; }
    void setEnterIsTab(bool on) { fEnterIsTab = on; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fEnterIsTab = true;
};
