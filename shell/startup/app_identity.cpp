/*
 * Fills the program-wide identity variables, deciphering the title and further texts from their
 * stored form with one shared key. InitOrvikIdentity assigns the values and then calls
 * InitAppIdentity; the About line is installed as a callback instead, so it is deciphered when
 * asked for.
 */
#include "shell/startup/app_identity.h"

#include "foundation/core/identity.h"

namespace orvik {

namespace {

// The texts are kept enciphered in the program file; ScrambleStr turns them back.
constexpr int kTextKey = 17;
const char* const kTitle = "av}~!$r1dt$z\"&1Vuz&!$";
const char* const kFurther[4] = {
    "T!\"+$zxy&19t:1CAAH1av}~!$rd!w&?1R}}1$zxy&%1$v%v$(vu?",
    "dt$z\"&%=1)vs1\"rxv%1r u1&yv1&!!}%1r$!' u1&yv~",
    "eyr |1+!'1w!$1'%z x1av}~!$r1dt$z\"&1Vuz&!$",
    "av}~!$rd!w&",
};
const char* const kAbout = "av}~!$r1dt$z\"&1Vuz&!$K1[r(rdt$z\"&=1a+&y! =1Y&~}=1T%%1r u1gSdt$z\"&1vuz&!$";

std::string Plain(const char* stored) { return ScrambleStr(stored, false, kTextKey); }

}  // namespace

std::string OrvikAboutText() { return Plain(kAbout); }

void InitOrvikIdentity() {
    AppShortName = "orvik";
    VendorName = "PelmoraSoft";
    AppVersionText = OrvikVersionText;
    AppVersionNumber = OrvikVersionNumber;
    FirstYear = "2007";
    AppDescription = "JavaScript, Python, Html, Css and VBScript editor";
    AppTitle = Plain(kTitle);
    // The bound comes from AppIdentityTexts, so that array must not grow past the four entries of
    // kFurther.
    for (size_t i = 0; i < AppIdentityTexts.size(); ++i) AppIdentityTexts[i] = Plain(kFurther[i]);
    AboutTextCallback = &OrvikAboutText;
    AppWebAddress = "https://pelmorasoft.example/orvik";
    AppMailAddress = "support@pelmorasoft.example";
    // Runs last, once all the values above are in place.
    InitAppIdentity();
}

}  // namespace orvik
