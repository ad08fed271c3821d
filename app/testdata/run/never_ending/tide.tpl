<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>tide.grm</grammar_file>
</head>
<body>The tide turns <systematic<t><turn>>, then <t>.</body>
</template>
