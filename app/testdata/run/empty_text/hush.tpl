<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>hush.grm</grammar_file>
</head>
<body><hush></body>
</template>
