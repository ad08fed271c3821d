<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>harbour.grm</grammar_file>
<body>The gulls > the terns at <tide>.</body>
</template>
