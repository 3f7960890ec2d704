  <!-- The Windows engine gives no line and column numbers. -->
  <xsl:function name="v:position" as="xs:integer*">
    <xsl:param name="node" as="node()"/>
    <xsl:sequence select="(-1, -1)"/>
  </xsl:function>
