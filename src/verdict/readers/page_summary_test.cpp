/*
 * Tests readPageFacts on one full record and on records it must refuse, and checks that
 * locationsXml escapes what it writes. The helper parsed reports a parse problem as a failed
 * expectation that shows the input, yet still returns the root it filled.
 */
#include "verdict/readers/page_summary.h"

#include <gtest/gtest.h>

namespace {

TreeNode parsed(const std::string& xml) {
  TreeNode root;
  // parseXmlBytes returns an empty string when it parsed the input.
  EXPECT_EQ("", parseXmlBytes(xml, &root)) << xml;
  return root;
}

TEST(PageSummary, ReadsHeadIdentificationAndEachLocation) {
  PageFacts facts;
  // &#9; and &#10; are character references that the parser resolves, so seller and the last value
  // hold a real tab and a real line end.
  ASSERT_TRUE(readPageFacts(
      parsed("<page xmlns='urn:xslvalidate:page' source-lines='1'>"
             "<id syntax='ubl-invoice' number='INV-1' date='2024-01-31' seller='Seller&#9;Ltd'"
             " buyer='Buyer' amount='100.00' currency='EUR'/>"
             "<at line='12' column='17' value='42'/>"
             "<at line='0' column='0'/>"
             "<at line='3' column='5' value=''/>"
             "<at line='7' column='1' value='\\-&#10;'/></page>"),
      &facts));
  EXPECT_TRUE(facts.sourceLines);
  EXPECT_EQ(facts.identity.number, "INV-1");
  EXPECT_EQ(facts.identity.seller, "Seller\tLtd");
  EXPECT_EQ(facts.identity.total, "100.00");
  EXPECT_EQ(facts.identity.currency, "EUR");
  ASSERT_EQ(facts.at.size(), 4u);
  EXPECT_EQ(facts.at[0].line, 12);
  EXPECT_EQ(facts.at[0].column, 17);
  EXPECT_EQ(facts.at[0].value, "42");
  EXPECT_EQ(facts.at[1].line, 0);
  EXPECT_FALSE(facts.at[1].value);  // not a leaf, or not found
  EXPECT_EQ(facts.at[2].value, "");  // an empty leaf
  EXPECT_EQ(facts.at[3].value, "\\-\n");  // text that looks like an escape is text
}

TEST(PageSummary, OtherRecordsAreRefused) {
  const std::string id =
      "<id syntax='' number='' date='' seller='' buyer='' amount='' currency=''/>";
  // Each record breaks one rule: no id; a source-lines other than 0 or 1; an id missing
  // attributes; an at with no column; a line that is not digits; a page element in no namespace.
  for (const std::string& xml : std::initializer_list<std::string>{
           std::string("<page xmlns='urn:xslvalidate:page' source-lines='1'/>"),  // no id
           "<page xmlns='urn:xslvalidate:page' source-lines='2'>" + id + "</page>",
           "<page xmlns='urn:xslvalidate:page' source-lines='0'><id syntax=''/></page>",
           "<page xmlns='urn:xslvalidate:page' source-lines='0'>" + id + "<at line='1'/></page>",
           "<page xmlns='urn:xslvalidate:page' source-lines='0'>" + id +
               "<at line='x' column='2'/></page>",
           "<page source-lines='0'>" + id + "</page>",  // another namespace
       }) {
    PageFacts facts;
    EXPECT_FALSE(readPageFacts(parsed(xml), &facts)) << xml;
  }
}

TEST(PageSummary, LocationsAreWrittenAsEscapedData) {
  std::vector<std::optional<std::vector<LocationStep>>> locations;
  // The URI literal carries &, " and <, and each must come out as its entity reference inside the
  // uri attribute.
  locations.push_back(parseLocation("/*:a[namespace-uri()='u&\"<'][1]/@b"));
  locations.push_back(std::nullopt);
  const std::string xml = locationsXml(locations);
  EXPECT_NE(xml.find("<location><step kind=\"element\" space=\"uri\" uri=\"u&amp;&quot;&lt;\" "
                     "prefix=\"\" local=\"a\" position=\"1\"/><step kind=\"attribute\" "
                     "space=\"none\" uri=\"\" prefix=\"\" local=\"b\" position=\"0\"/></location>"),
            std::string::npos)
      << xml;
  // The nullopt entry is written as an empty location element.
  EXPECT_NE(xml.find("<location/>"), std::string::npos) << xml;
}

}  // namespace
