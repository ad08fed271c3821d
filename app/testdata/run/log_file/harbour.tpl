<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>harbour.grm</grammar_file>
</head>
<body>High water at <tide>.</body>
</template>
