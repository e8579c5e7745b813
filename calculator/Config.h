#pragma once

// The maker's addresses: the one place they are configured. The web server serves the home
// page, the banner and the update description; tests point everything at a loopback server
// with setMakerAddresses().
//   makerAddresses().homePage      home page without a trailing "/" (HomePageUrl(true) adds it)
//   UpdateInfoUrl(), BannerUrl()   the fixed paths on the update and banner hosts

#include <QString>

struct TMakerAddresses {
    QString homePage = QStringLiteral("http://www.korvel.example");
    QString eMail = QStringLiteral("info@korvel.example");
    QString postalAddress = QStringLiteral("Korvel s.r.o.\r\nNávesní 1\r\n000 00 Ukázkov");
    QString telephone = QStringLiteral("tel.: +420 000 000 000");
    QString notice = QStringLiteral("Program je poskytován zdarma a bez záruky. Výsledky výpočtu si vždy ověřte.");
    QString bannerHost = QStringLiteral("http://www.korvel.example");
    QString updateHost = QStringLiteral("http://www.korvel.example");
};

const TMakerAddresses &makerAddresses();
// Replaces the addresses (tests); returns the previous ones.
TMakerAddresses setMakerAddresses(const TMakerAddresses &addresses);

inline QString HomePageUrl(bool trailingSlash)
{
    QString url = makerAddresses().homePage;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return trailingSlash ? url + QLatin1Char('/') : url;
}

inline QString UpdateInfoUrl()
{
    return makerAddresses().updateHost + QStringLiteral("/radaro/update/ledvor.xml");
}

inline QString BannerUrl()
{
    return makerAddresses().bannerHost + QStringLiteral("/radaro/ledvor/banner/ledvor.html");
}
