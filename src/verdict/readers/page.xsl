<?xml version="1.0" encoding="UTF-8"?>
<!--
  What the verdict's page shows of the document itself, run over the
  document (built with line numbers where the engine keeps them) as a line
  summary that xslvalidate-verdict reads.

  Beside its output, under the name page-locations.xml, it reads the list
  of the findings' locations, each already read into steps
  (location_steps.h), as
    <locations xmlns="urn:xslvalidate:page-locations">
      <location><step kind="element|attribute|text" space="uri|prefix|any|none"
                      uri="..." prefix="..." local="name|*" position="n|0"/>...</location>
    </locations>
  (a location with no step could not be read). Steps are followed as data:
  nothing of a location is evaluated.

  Written as a small XML record, in the namespace urn:xslvalidate:page:
    <page source-lines="1|0">   1 when the engine gives source lines
                                (Q{urn:xslvalidate:source-lines}line-number
                                is there)
      <id syntax="" number="" date="" seller="" buyer="" amount="" currency=""/>
      <at line="" column="" value=""/>...
    </page>
  The syntax is ubl-invoice, ubl-creditnote, cii or empty; every field of
  id is empty where the document has none. One at per location, in order:
  line and column (0 0 when the location matches nothing or lines are not
  given, the first match counting), and value, the value of the node it
  names when that is an attribute, a text node or an element without
  element children (at most 200 characters); no value attribute
  otherwise.
-->
<xsl:stylesheet version="2.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:v="urn:xslvalidate:verdict"
    xmlns:l="urn:xslvalidate:page-locations"
    xmlns:sl="urn:xslvalidate:source-lines"
    xmlns:inv="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
    xmlns:cn="urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"
    xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
    xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"
    xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
    xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"
    xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"
    xmlns="urn:xslvalidate:page"
    exclude-result-prefixes="#all">

  <xsl:output method="xml" encoding="UTF-8"/>

  <xsl:function name="v:text" as="xs:string">
    <xsl:param name="nodes" as="node()*"/>
    <xsl:sequence select="normalize-space(string($nodes[1]))"/>
  </xsl:function>

  <!-- v:position($node): the source position of $node's element, line
       and column, or -1 -1 where the engine gives none; the host's own
       (page_position-posix.xsl, page_position-win32.xsl), put here by the
       build, so that the stylesheet holds no static construct and the
       engine server compiles it once and keeps it. -->
  <!--@PAGE_POSITION@-->

  <!-- A party's name: its legal name, else its trading name. -->
  <xsl:function name="v:ubl-party" as="xs:string">
    <xsl:param name="party" as="element()?"/>
    <xsl:sequence select="v:text(($party/cac:PartyLegalEntity/cbc:RegistrationName,
                                  $party/cac:PartyName/cbc:Name))"/>
  </xsl:function>

  <!-- A CII date of format 102 (YYYYMMDD) as YYYY-MM-DD; others as written. -->
  <xsl:function name="v:cii-date" as="xs:string">
    <xsl:param name="date" as="xs:string"/>
    <xsl:sequence select="if (matches($date, '^\d{8}$'))
        then concat(substring($date, 1, 4), '-', substring($date, 5, 2), '-', substring($date, 7, 2))
        else $date"/>
  </xsl:function>

  <xsl:function name="v:identity" as="xs:string*">
    <xsl:param name="root" as="element()?"/>
    <xsl:choose>
      <xsl:when test="$root/(self::inv:Invoice | self::cn:CreditNote)">
        <xsl:variable name="total" select="$root/cac:LegalMonetaryTotal/cbc:PayableAmount[1]"/>
        <xsl:sequence select="(if ($root/self::inv:Invoice) then 'ubl-invoice' else 'ubl-creditnote',
            v:text($root/cbc:ID), v:text($root/cbc:IssueDate),
            v:ubl-party($root/cac:AccountingSupplierParty/cac:Party[1]),
            v:ubl-party($root/cac:AccountingCustomerParty/cac:Party[1]),
            v:text($total),
            normalize-space(($total/@currencyID, $root/cbc:DocumentCurrencyCode)[1]))"/>
      </xsl:when>
      <xsl:when test="$root/self::rsm:CrossIndustryInvoice">
        <xsl:variable name="trade" select="$root/rsm:SupplyChainTradeTransaction[1]"/>
        <xsl:variable name="settlement" select="$trade/ram:ApplicableHeaderTradeSettlement[1]"/>
        <xsl:variable name="total" select="$settlement/ram:SpecifiedTradeSettlementHeaderMonetarySummation[1]/ram:DuePayableAmount[1]"/>
        <xsl:sequence select="('cii',
            v:text($root/rsm:ExchangedDocument/ram:ID),
            v:cii-date(v:text($root/rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString)),
            v:text($trade/ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty/ram:Name),
            v:text($trade/ram:ApplicableHeaderTradeAgreement/ram:BuyerTradeParty/ram:Name),
            v:text($total),
            normalize-space(($total/@currencyID, $settlement/ram:InvoiceCurrencyCode)[1]))"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:sequence select="('', '', '', '', '', '', '')"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:function>

  <!-- Whether $node (an element or attribute child of $parent) is what
       $step names. A prefix is looked up on the document: on the element
       itself, or on an attribute's element. -->
  <xsl:function name="v:named" as="xs:boolean">
    <xsl:param name="node" as="node()"/>
    <xsl:param name="step" as="element()"/>
    <xsl:param name="parent" as="node()"/>
    <xsl:variable name="scope" select="if ($node instance of element()) then $node else $parent"/>
    <xsl:sequence select="($step/@local = '*' or local-name($node) = $step/@local) and
        (if ($step/@space = 'uri') then namespace-uri($node) = string($step/@uri)
         else if ($step/@space = 'prefix')
           then namespace-uri($node) = string(namespace-uri-for-prefix(string($step/@prefix), $scope))
                and exists(namespace-uri-for-prefix(string($step/@prefix), $scope))
         else if ($step/@space = 'any') then true()
         else namespace-uri($node) = '')"/>
  </xsl:function>

  <!-- The node $steps lead to from $context, the first match of each step
       when it has no position; empty when there is none. -->
  <xsl:function name="v:follow" as="node()?">
    <xsl:param name="context" as="node()"/>
    <xsl:param name="steps" as="element(l:step)*"/>
    <xsl:choose>
      <xsl:when test="empty($steps)">
        <xsl:sequence select="$context"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="step" select="$steps[1]"/>
        <xsl:variable name="candidates" as="node()*" select="
            if ($step/@kind = 'element') then $context/*[v:named(., $step, $context)]
            else if ($step/@kind = 'attribute') then $context/@*[v:named(., $step, $context)]
            else $context/text()"/>
        <xsl:variable name="position" select="max((xs:integer($step/@position), 1))"/>
        <xsl:variable name="chosen" select="$candidates[$position]"/>
        <xsl:sequence select="if (exists($chosen)) then v:follow($chosen, $steps[position() gt 1]) else ()"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:function>

  <xsl:function name="v:value" as="xs:string?">
    <xsl:param name="node" as="node()"/>
    <xsl:variable name="value" select="string($node)"/>
    <xsl:sequence select="if ($node instance of element() and exists($node/*)) then ()
        else if (string-length($value) gt 200)
             then concat(substring($value, 1, 200), '&#8230;') else $value"/>
  </xsl:function>

  <xsl:template match="/">
    <xsl:variable name="document" select="."/>
    <xsl:variable name="identity" select="v:identity(*[1])"/>
    <page source-lines="{if (function-available('sl:line-number', 1)) then '1' else '0'}">
      <id syntax="{$identity[1]}" number="{$identity[2]}" date="{$identity[3]}"
          seller="{$identity[4]}" buyer="{$identity[5]}" amount="{$identity[6]}"
          currency="{$identity[7]}"/>
      <!-- The list is named by where the output goes, not by a parameter: a
           compiled stylesheet may be kept between runs with the values of
           its first run's parameters. -->
      <xsl:for-each select="doc(resolve-uri('page-locations.xml', current-output-uri()))
                            /l:locations/l:location">
        <xsl:variable name="node" select="if (l:step) then v:follow($document, l:step) else ()"/>
        <xsl:variable name="at" select="if (exists($node)) then v:position($node) else (0, 0)"/>
        <xsl:variable name="value" select="if (exists($node)) then v:value($node) else ()"/>
        <at line="{max(($at[1], 0))}" column="{max(($at[2], 0))}">
          <xsl:if test="exists($value)">
            <xsl:attribute name="value" select="$value"/>
          </xsl:if>
        </at>
      </xsl:for-each>
    </page>
  </xsl:template>
</xsl:stylesheet>
