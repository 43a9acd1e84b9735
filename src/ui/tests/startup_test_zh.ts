<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ConnectDialog</name>
    <message>
        <source>联机设置</source>
        <translation>Connection (translated)</translation>
    </message>
</context>
</TS>
